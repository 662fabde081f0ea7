#!/usr/bin/env node
// A JsSIP softphone in headless Chromium, used like corvane-sipcli: options on
// the command line, commands on stdin, one JSON object per line on stdout.
//
//   node browser_phone.js --modules DIR --ws URL --user NAME [--domain D]
//        [--password-env VAR] [--auto-answer MS] [--call TARGET] [--stats MS]
//        [--ice-address ADDR] [--chromium PATH]
// DIR holds node_modules (playwright-core) and jssip.bundle.js.
// Commands: call T, answer, hangup, hold, unhold, dtmf TONES [rfc2833|info],
// stats, quit.
'use strict';

const path = require('path');
const readline = require('readline');

function parseArgs(argv) {
  const o = {
    domain: null, passwordEnv: 'CORVANE_SIP_PASSWORD', autoAnswerMs: -1, call: null,
    statsMs: 0, iceAddresses: [], chromium: process.env.CORVANE_CHROMIUM || '/usr/bin/chromium',
  };
  for (let i = 2; i < argv.length; i++) {
    const a = argv[i];
    const v = () => {
      if (i + 1 >= argv.length) throw new Error('missing value for ' + a);
      return argv[++i];
    };
    switch (a) {
      case '--modules': o.modules = v(); break;
      case '--ws': o.ws = v(); break;
      case '--user': o.user = v(); break;
      case '--domain': o.domain = v(); break;
      case '--password-env': o.passwordEnv = v(); break;
      case '--auto-answer': o.autoAnswerMs = parseInt(v(), 10); break;
      case '--call': o.call = v(); break;
      case '--stats': o.statsMs = parseInt(v(), 10); break;
      case '--ice-address': o.iceAddresses.push(v()); break;
      case '--chromium': o.chromium = v(); break;
      default: throw new Error('unknown option ' + a);
    }
  }
  if (!o.modules || !o.ws || !o.user) throw new Error('--modules, --ws and --user are required');
  if (!o.domain) o.domain = new URL(o.ws).hostname;
  return o;
}

function print(object) {
  process.stdout.write(JSON.stringify(object) + '\n');
}

// Flags for a headless browser that answers media prompts itself, uses
// generated audio, and talks WebRTC over loopback.
const chromiumArgs = [
  '--headless=new',
  '--no-sandbox',
  '--use-fake-ui-for-media-stream',
  '--use-fake-device-for-media-stream',
  '--allow-loopback-in-peer-connection',
  '--autoplay-policy=no-user-gesture-required',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--disable-default-apps',
  '--no-first-run',
  '--no-default-browser-check',
  '--disable-gpu',
  // Host candidates as plain addresses (not mDNS names the far end cannot
  // resolve); the page keeps only the --ice-address ones in what it sends.
  '--disable-features=WebRtcHideLocalIpsWithMdns',
];

async function main() {
  const o = parseArgs(process.argv);
  const { chromium } = require(path.join(o.modules, 'node_modules', 'playwright-core'));
  const browser = await chromium.launch({
    executablePath: o.chromium,
    headless: false, // --headless=new is in the flags
    args: chromiumArgs,
    ignoreDefaultArgs: ['--mute-audio'],
  });
  const context = await browser.newContext();
  const page = await context.newPage();
  page.on('console', (m) => {
    if (m.type() === 'error' || m.type() === 'warning') print({ event: 'console', level: m.type(), text: m.text() });
  });
  page.on('pageerror', (e) => print({ event: 'pageError', message: String(e) }));
  await page.exposeFunction('report', (line) => print(line));
  await page.goto('file://' + path.join(__dirname, 'phone.html'));
  await page.addScriptTag({ path: path.join(o.modules, 'jssip.bundle.js') });
  await page.addScriptTag({ path: path.join(__dirname, 'phone.js') });
  print({ event: 'browser', version: browser.version(), t: Date.now() });

  let quitting = false;
  const quit = async () => {
    if (quitting) return;
    quitting = true;
    try {
      await page.evaluate(() => window.phone.stop());
      await new Promise((r) => setTimeout(r, 500));
    } catch (e) { /* the page may be gone */ }
    await browser.close();
    process.exit(0);
  };

  page.on('close', () => { if (!quitting) process.exit(3); });

  const password = process.env[o.passwordEnv] || '';
  await page.evaluate((opts) => window.phone.start(opts), {
    ws: o.ws, user: o.user, domain: o.domain, password,
    autoAnswerMs: o.autoAnswerMs, iceAddresses: o.iceAddresses, callOnRegister: o.call,
  });

  if (o.statsMs > 0) {
    setInterval(() => { page.evaluate(() => window.phone.stats()).catch(() => {}); }, Math.max(100, o.statsMs));
  }

  const rl = readline.createInterface({ input: process.stdin });
  rl.on('line', async (raw) => {
    const line = raw.trim();
    if (!line) return;
    const sp = line.indexOf(' ');
    const verb = (sp < 0 ? line : line.slice(0, sp)).toLowerCase();
    const arg = sp < 0 ? '' : line.slice(sp + 1).trim();
    try {
      switch (verb) {
        case 'call': await page.evaluate((t) => window.phone.call(t), arg); break;
        case 'answer': await page.evaluate(() => window.phone.answer()); break;
        case 'hangup': await page.evaluate(() => window.phone.hangup()); break;
        case 'hold': await page.evaluate(() => { window.phone.hold(); }); break;
        case 'unhold': await page.evaluate(() => { window.phone.unhold(); }); break;
        case 'dtmf': {
          const [tones, transport] = arg.split(/\s+/);
          await page.evaluate(([t, tr]) => window.phone.dtmf(t, tr), [tones, transport || 'rfc2833']);
          break;
        }
        case 'stats': await page.evaluate(() => window.phone.stats()); break;
        case 'quit': await quit(); break;
        default: print({ event: 'error', command: verb, message: 'unknown command' });
      }
    } catch (e) {
      print({ event: 'error', command: verb, message: String(e && e.message ? e.message : e) });
    }
  });
  rl.on('close', () => { quit(); });
  process.on('SIGTERM', () => { quit(); });
}

main().catch((e) => {
  print({ event: 'error', message: String(e && e.stack ? e.stack : e) });
  process.exit(1);
});
