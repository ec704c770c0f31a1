// Long-run load against the real program: a few hundred churning WebSocket connections (lobby
// watchers and whole games: rooms, create, join, relay, check, leave) plus HTTP fetches, while the
// server's RSS and open descriptors are sampled every second. Fails on any client-visible error,
// a descriptor leak, or RSS growth after warm-up beyond a small bound.
//
// Usage: node soak.mjs [--seconds N] [--watchers N] [--games N] [--fetchers N] [--rss-growth-mib N]
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import WebSocket from 'ws';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const options = {
  seconds: 60,
  watchers: 280,
  games: 10, // games at once; the server holds at most 12 rooms
  fetchers: 4,
  'rss-growth-mib': 8,
  binary: path.join(root, 'build/zentrolux_server'),
  client: path.join(root, 'client'),
};
for (let i = 2; i + 1 < process.argv.length; i += 2) {
  const key = process.argv[i].replace(/^--/, '');
  if (!(key in options)) throw new Error(`unknown option ${process.argv[i]}`);
  options[key] = typeof options[key] === 'number' ? Number(process.argv[i + 1]) : process.argv[i + 1];
}

const stats = { connections: 0, sent: 0, received: 0, games: 0, mismatches: 0, fetches: 0 };
const errors = [];
let running = true;
const reply_timeout_ms = 10000;

function fail(message) {
  if (errors.length < 50) errors.push(message);
  running = false;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const pick = (low, high) => low + Math.floor(Math.random() * (high - low + 1));

// Starts the program in a scratch directory on a port of the system's choosing.
function startServer() {
  const workdir = mkdtempSync(path.join(tmpdir(), 'zentrolux-soak-'));
  const child = spawn(options.binary, [options.client, '0'], { cwd: workdir, stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let banner = '';
    const timer = setTimeout(() => reject(new Error('no banner within 10 s')), 10000);
    child.stdout.on('data', (chunk) => {
      banner += chunk;
      const match = /listening on port (\d+)/.exec(banner);
      if (match) {
        clearTimeout(timer);
        resolve({ child, workdir, port: Number(match[1]) });
      }
    });
    child.on('exit', (code) => reject(new Error(`server exited with ${code}`)));
  });
}

function sample(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  return {
    rssKiB: Number(/VmRSS:\s+(\d+)/.exec(status)[1]),
    fds: readdirSync(`/proc/${pid}/fd`).length,
  };
}

// One WebSocket client whose messages are taken in order; room-list updates may come at any time
// to lobby members and are skipped by `next`.
class Player {
  constructor(port) {
    this.inbox = [];
    this.waiter = null;
    this.closed = false;
    this.socket = new WebSocket(`ws://127.0.0.1:${port}/zentrolux_server`);
    this.socket.on('message', (data) => {
      stats.received++;
      this.inbox.push(data.toString());
      this.wake();
    });
    this.socket.on('close', () => {
      this.closed = true;
      this.wake();
    });
    this.socket.on('error', (error) => fail(`socket error: ${error.message}`));
    this.opened = new Promise((resolve, reject) => {
      this.socket.once('open', () => {
        stats.connections++;
        resolve();
      });
      this.socket.once('error', reject);
    });
  }

  wake() {
    if (this.waiter) this.waiter();
  }

  send(text) {
    stats.sent++;
    this.socket.send(text);
  }

  // The next message that is not a room-list update.
  async next(what) {
    const deadline = Date.now() + reply_timeout_ms;
    for (;;) {
      while (this.inbox.length) {
        const message = this.inbox.shift();
        if (!message.startsWith('2 rooms ')) return message;
      }
      if (this.closed) throw new Error(`connection closed while waiting for ${what}`);
      const left = deadline - Date.now();
      if (left <= 0) throw new Error(`no ${what} within ${reply_timeout_ms} ms`);
      await new Promise((resolve) => {
        const timer = setTimeout(resolve, left);
        this.waiter = () => {
          clearTimeout(timer);
          resolve();
        };
      });
      this.waiter = null;
    }
  }

  async expect(expected) {
    const message = await this.next(JSON.stringify(expected));
    if (message !== expected) throw new Error(`expected ${JSON.stringify(expected)}, got ${JSON.stringify(message)}`);
  }

  // The room-list reply to "rooms", which is itself a room-list message.
  async rooms() {
    this.send('rooms');
    const deadline = Date.now() + reply_timeout_ms;
    while (!this.inbox.some((m) => m.startsWith('2 rooms '))) {
      if (this.closed || Date.now() > deadline) throw new Error('no room list');
      await sleep(5);
    }
  }

  close() {
    this.socket.close(1000, 'bye');
  }
}

async function playGame(port, serial) {
  const one = new Player(port);
  const two = new Player(port);
  await Promise.all([one.opened, two.opened]);
  await one.rooms();
  one.send(`create ${1 + (serial % 3)}`);
  const created = await one.next('room number');
  const room = /^1 room (\d+)$/.exec(created);
  if (!room) throw new Error(`create answered ${JSON.stringify(created)}`);
  await two.rooms();
  two.send(`join ${room[1]}`);
  const [init1, init2] = [await one.next('init'), await two.next('init')];
  const level = 1 + (serial % 3);
  const seed = init1.split(' ')[3];
  if (init1 !== `1 init ${level} ${seed}` || init2 !== `2 init ${level} ${seed}`)
    throw new Error(`init mismatch: ${init1} / ${init2}`);

  const moves = pick(4, 30);
  const mismatchAt = serial % 10 === 0 ? pick(1, moves) : 0;
  for (let move = 1; move <= moves; ++move) {
    const [sender, number] = move % 2 ? [one, 1] : [two, 2];
    sender.send(`move ${move} ${'x'.repeat(pick(0, 200))}`);
    const relayed = await one.next('relay');
    if ((await two.next('relay')) !== relayed || !relayed.startsWith(`${number} move ${move} `))
      throw new Error(`relay out of order at move ${move}: ${relayed}`);
    one.send(`check ${move} state-${serial}-${move}`);
    two.send(`check ${move} state-${serial}-${move}${move === mismatchAt ? '-drifted' : ''}`);
    if (move === mismatchAt) {
      const notice = await one.next('fail notice');
      if (!/^[12] fail \d+$/.test(notice) || notice.split(' ')[2] !== String(move) || (await two.next('fail notice')) !== notice)
        throw new Error(`bad fail notice ${notice}`);
      stats.mismatches++;
    }
  }
  const [leaver, stayer] = Math.random() < 0.5 ? [one, two] : [two, one];
  leaver.close();
  await stayer.expect('2 gameover');
  stayer.close();
  stats.games++;
}

async function gameSlot(port, slot) {
  for (let serial = slot; running; serial += options.games) {
    try {
      await playGame(port, serial);
    } catch (error) {
      fail(`game ${serial}: ${error.message}`);
    }
  }
}

async function watcher(port) {
  while (running) {
    try {
      const player = new Player(port);
      await player.opened;
      await player.rooms();
      if (Math.random() < 0.3) player.send(Math.random() < 0.5 ? 'hello from nowhere' : 'join 2000000000');
      await sleep(pick(500, 5000));
      player.close();
    } catch (error) {
      fail(`watcher: ${error.message}`);
    }
  }
}

async function fetcher(port) {
  const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
  while (running) {
    const target = Math.random() < 0.5 ? '/' : '/no-such-file.js';
    try {
      const status = await new Promise((resolve, reject) => {
        const request = http.get({ host: '127.0.0.1', port, path: target, agent, timeout: reply_timeout_ms }, (response) => {
          response.resume();
          response.on('end', () => resolve(response.statusCode));
        });
        request.on('timeout', () => request.destroy(new Error('timeout')));
        request.on('error', reject);
      });
      if (status !== (target === '/' ? 200 : 404)) throw new Error(`GET ${target} answered ${status}`);
      stats.fetches++;
    } catch (error) {
      fail(`fetch: ${error.message}`);
    }
    await sleep(pick(5, 50));
  }
  agent.destroy();
}

const server = await startServer();
const start = sample(server.child.pid);
const warmupSeconds = Math.min(60, Math.floor(options.seconds / 5));
let warm = start;
let peak = start;
const load = [
  ...Array.from({ length: options.games }, (_, slot) => gameSlot(server.port, slot)),
  ...Array.from({ length: options.watchers }, () => watcher(server.port)),
  ...Array.from({ length: options.fetchers }, () => fetcher(server.port)),
];
for (let second = 1; second <= options.seconds && running; ++second) {
  await sleep(1000);
  const now = sample(server.child.pid);
  if (second === warmupSeconds) warm = now;
  if (now.rssKiB > peak.rssKiB) peak = now;
  if (second % 30 === 0) console.log(`${second}s rss ${now.rssKiB} KiB fds ${now.fds} connections ${stats.connections} games ${stats.games}`);
}
running = false;
await Promise.all(load);
await sleep(2000); // let the server finish closing what the clients closed
const end = sample(server.child.pid);
server.child.kill('SIGKILL');
rmSync(server.workdir, { recursive: true, force: true });

const growthKiB = end.rssKiB - warm.rssKiB;
if (end.fds > start.fds) fail(`descriptor leak: ${start.fds} at start, ${end.fds} at end`);
if (growthKiB > options['rss-growth-mib'] * 1024) fail(`RSS grew by ${growthKiB} KiB after warm-up`);

console.log(JSON.stringify({
  seconds: options.seconds,
  ...stats,
  rssKiB: { start: start.rssKiB, afterWarmup: warm.rssKiB, peak: peak.rssKiB, end: end.rssKiB },
  fds: { start: start.fds, end: end.fds },
  errors: errors.length,
}, null, 2));
for (const error of errors) console.error(`error: ${error}`);
process.exit(errors.length ? 1 : 0);
