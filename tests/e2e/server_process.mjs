// Starts the game server in a scratch working directory on a free loopback port and stops it.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

const LOG_FILE = 'zentrolux_server_output.txt';

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

function canConnect(port) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: '127.0.0.1', port });
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });
}

async function waitUntilListening(port, exited, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (exited.code !== undefined) throw new Error(`server exited early (${exited.code})`);
    if (await canConnect(port)) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`server did not listen on port ${port} within ${timeoutMs} ms`);
}

function waitForExit(child, timeoutMs) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve(true);
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(false), timeoutMs);
    child.once('exit', () => {
      clearTimeout(timer);
      resolve(true);
    });
  });
}

/** Runs `binary <clientDir> <port>`; resolves once the port accepts connections. */
export async function startServer(binary, clientDir, { timeoutMs = 15_000 } = {}) {
  if (!fs.existsSync(binary)) {
    throw new Error(`no server binary at ${binary}: build it first (cmake --build build)`);
  }
  const workDir = fs.mkdtempSync(path.join(os.tmpdir(), 'zentrolux-e2e-'));
  const port = await freePort();
  const child = spawn(binary, [clientDir, String(port)], {
    cwd: workDir,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  child.stdout.on('data', (chunk) => (output += chunk));
  child.stderr.on('data', (chunk) => (output += chunk));
  const exited = {};
  child.once('exit', (code, signal) => (exited.code = code ?? signal));
  // A crashed or aborted test run must not leave the server behind.
  const killOnExit = () => child.kill('SIGKILL');
  process.once('exit', killOnExit);

  const server = {
    port,
    url: `http://127.0.0.1:${port}/`,
    output: () => output,
    log: () => {
      const file = path.join(workDir, LOG_FILE);
      return fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '';
    },
    async stop() {
      process.removeListener('exit', killOnExit);
      child.kill('SIGTERM');
      if (!(await waitForExit(child, 5_000))) {
        child.kill('SIGKILL');
        await waitForExit(child, 5_000);
      }
      fs.rmSync(workDir, { recursive: true, force: true });
    },
  };
  try {
    await waitUntilListening(port, exited, timeoutMs);
  } catch (error) {
    await server.stop();
    throw new Error(`${error.message}\nserver output:\n${output}`);
  }
  return server;
}
