// A browser softphone on JsSIP, driven from outside through window.phone.
// Every event goes to window.report(object), which the driver exposes; times
// are the page's wall clock in milliseconds.
'use strict';

(function () {
  const state = { ua: null, session: null, options: null };

  function report(event, extra) {
    const line = Object.assign({ event, t: Date.now() }, extra || {});
    window.report(line);
  }

  // Keep only candidates on the allowed addresses in our own descriptions, and
  // point c= at the first of them, so that the peer only ever sends to them.
  function restrictCandidates(sdp, allowed) {
    if (!allowed || allowed.length === 0) return sdp;
    const lines = sdp.split(/\r?\n/).filter((l) => l.length > 0);
    const kept = lines.filter((l) => {
      if (!l.startsWith('a=candidate:')) return true;
      const parts = l.split(' ');
      return parts[2].toLowerCase() === 'udp' && allowed.includes(parts[4]);
    });
    return kept
      .map((l) => (l.startsWith('c=IN IP4 ') ? 'c=IN IP4 ' + allowed[0] : l))
      .join('\r\n') + '\r\n';
  }

  async function collectStats(pc) {
    const out = { inboundPackets: 0, outboundPackets: 0, lastPacketReceivedTimestamp: null };
    if (!pc) return out;
    const report = await pc.getStats();
    let pairId = null;
    report.forEach((s) => {
      if (s.type === 'inbound-rtp' && s.kind === 'audio') {
        out.inboundPackets = s.packetsReceived || 0;
        out.lastPacketReceivedTimestamp = s.lastPacketReceivedTimestamp || null;
      } else if (s.type === 'outbound-rtp' && s.kind === 'audio') {
        out.outboundPackets = s.packetsSent || 0;
      } else if (s.type === 'transport' && s.selectedCandidatePairId) {
        pairId = s.selectedCandidatePairId;
      }
    });
    const pair = pairId ? report.get(pairId) : null;
    if (pair) {
      const local = report.get(pair.localCandidateId);
      const remote = report.get(pair.remoteCandidateId);
      out.localAddress = local ? local.address || local.ip : null;
      out.localPort = local ? local.port : null;
      out.remoteAddress = remote ? remote.address || remote.ip : null;
    }
    return out;
  }

  // After confirmation: wait for the first audio packet and report when it came.
  // The packet count at the first sighting tells how far back the first one was
  // (20 ms frames).
  async function watchFirstPacket(session, confirmedAt) {
    const deadline = confirmedAt + 10000;
    while (Date.now() < deadline && state.session === session) {
      const s = await collectStats(session.connection);
      if (s.inboundPackets > 0) {
        const seen = Date.now();
        const estimate = Math.max(confirmedAt, seen - (s.inboundPackets - 1) * 20);
        report('firstPacket', { seenAt: seen, packets: s.inboundPackets, at: estimate });
        return;
      }
      await new Promise((r) => setTimeout(r, 5));
    }
  }

  function sessionOptions() {
    return {
      mediaConstraints: { audio: true, video: false },
      pcConfig: { iceServers: [] },
    };
  }

  function attach(session, originator) {
    state.session = session;
    const remote = session.remote_identity && session.remote_identity.uri ? session.remote_identity.uri.user : '';
    const call = (type, extra) => report('call', Object.assign({ type, originator: extra && extra.originator, remote, direction: session.direction }, extra || {}));
    call('newRTCSession', { originator });
    session.on('sdp', (e) => {
      if (e.originator === 'local') e.sdp = restrictCandidates(e.sdp, state.options.iceAddresses);
    });
    session.on('sending', () => call('sending', { originator: 'local' }));
    session.on('progress', (e) => call('progress', { originator: e.originator, status: e.response ? e.response.status_code : 0 }));
    session.on('accepted', (e) => call('accepted', { originator: e.originator }));
    session.on('confirmed', (e) => {
      const at = Date.now();
      call('confirmed', { originator: e.originator });
      watchFirstPacket(session, at);
    });
    session.on('ended', (e) => {
      call('ended', { originator: e.originator, cause: e.cause });
      if (state.session === session) state.session = null;
    });
    session.on('failed', (e) => {
      call('failed', { originator: e.originator, cause: e.cause, status: e.message && e.message.status_code ? e.message.status_code : 0 });
      if (state.session === session) state.session = null;
    });
    session.on('hold', (e) => call('hold', { originator: e.originator }));
    session.on('unhold', (e) => call('unhold', { originator: e.originator }));
    session.on('newDTMF', (e) => {
      if (e.originator === 'remote') report('dtmf', { tone: e.dtmf.tone, duration: e.dtmf.duration });
    });
    session.on('newInfo', (e) => {
      if (e.originator === 'remote') report('info', { contentType: e.info.contentType, body: e.info.body });
    });
    if (session.direction === 'incoming' && state.options.autoAnswerMs >= 0) {
      setTimeout(() => {
        if (state.session === session && !session.isEstablished()) session.answer(sessionOptions());
      }, state.options.autoAnswerMs);
    }
  }

  function current() {
    if (!state.session) throw new Error('no call');
    return state.session;
  }

  window.phone = {
    start(options) {
      state.options = options;
      const socket = new JsSIP.WebSocketInterface(options.ws);
      const ua = new JsSIP.UA({
        sockets: [socket],
        uri: 'sip:' + options.user + '@' + options.domain,
        authorization_user: options.user,
        password: options.password,
        display_name: options.user,
        register: true,
        user_agent: 'interop-peer (JsSIP)',
      });
      state.ua = ua;
      ua.on('connecting', () => report('transport', { state: 'connecting' }));
      ua.on('connected', () => report('transport', { state: 'connected' }));
      ua.on('disconnected', () => report('transport', { state: 'disconnected' }));
      ua.on('registered', () => {
        report('registered');
        if (options.callOnRegister) {
          const target = options.callOnRegister;
          options.callOnRegister = null;
          window.phone.call(target);
        }
      });
      ua.on('unregistered', () => report('unregistered'));
      ua.on('registrationFailed', (e) => report('registrationFailed', { cause: e.cause }));
      ua.on('newRTCSession', (e) => attach(e.session, e.originator));
      ua.start();
    },
    call(target) {
      const uri = target.includes('@') ? target : 'sip:' + target + '@' + state.options.domain;
      report('calling', { target: uri });
      state.ua.call(uri, sessionOptions());
    },
    answer() { current().answer(sessionOptions()); },
    hangup() { current().terminate(); },
    hold() { return current().hold(); },
    unhold() { return current().unhold(); },
    dtmf(tones, transport) {
      const transportType = transport === 'info' ? 'INFO' : 'RFC2833';
      current().sendDTMF(tones, { transportType, duration: 160, interToneGap: 100 });
      report('dtmfSent', { tones, transport: transportType });
    },
    async stats() {
      const s = await collectStats(state.session ? state.session.connection : null);
      report('stats', s);
    },
    stop() {
      if (state.ua) state.ua.stop();
    },
  };
})();
