// Runs the reference JavaScript Pusher client (pusher-js) against a local server.
//
//   node pusherjs_client.js <install prefix> <ws port> <auth url> <key> <bearer token>
//
// Reads commands on stdin, one per line: "subscribe <channel>". Writes one JSON
// object per line on stdout: {"type": "connected", "socket_id"},
// {"type": "subscribed", "channel"}, {"type": "subscription_error", "channel"},
// {"type": "event", "channel", "event", "data"}, {"type": "error", "message"}.
// Exits when stdin closes.
'use strict';

const path = require('path');
const readline = require('readline');

const [prefix, port, authUrl, key, token] = process.argv.slice(2);
const Pusher = require(path.join(prefix, 'node_modules', 'pusher-js'));

function report(object) {
  process.stdout.write(JSON.stringify(object) + '\n');
}

const pusher = new Pusher(key, {
  cluster: 'local',
  wsHost: '127.0.0.1',
  wsPort: Number(port),
  forceTLS: false,
  enabledTransports: ['ws'],
  disableStats: true,
  channelAuthorization: {
    endpoint: authUrl,
    transport: 'ajax',
    headers: { Authorization: 'Bearer ' + token },
  },
});

pusher.connection.bind('connected', () => {
  report({ type: 'connected', socket_id: pusher.connection.socket_id });
});
pusher.connection.bind('error', (error) => {
  report({ type: 'error', message: JSON.stringify(error) });
});

function subscribe(name) {
  const channel = pusher.subscribe(name);
  channel.bind('pusher:subscription_succeeded', () => report({ type: 'subscribed', channel: name }));
  channel.bind('pusher:subscription_error', () => report({ type: 'subscription_error', channel: name }));
  channel.bind_global((event, data) => {
    if (!event.startsWith('pusher:')) {
      report({ type: 'event', channel: name, event: event, data: data });
    }
  });
}

readline.createInterface({ input: process.stdin }).on('line', (line) => {
  const [command, argument] = line.trim().split(/\s+/);
  if (command === 'subscribe' && argument) {
    subscribe(argument);
  }
});
process.stdin.on('end', () => {
  pusher.disconnect();
  process.exit(0);
});
