// Two headless Chromium pages, one phone-sized with touch and one desktop-sized with a mouse, play
// a whole game through the real server: lobby, create, join, lockstep moves, result, departure.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { chromium } from 'playwright-core';

import { startServer } from './server_process.mjs';

const repoRoot = fileURLToPath(new URL('../../', import.meta.url));
const serverBinary =
  process.env.ZENTROLUX_SERVER ?? path.join(repoRoot, 'build', 'zentrolux_server');
const clientDir = path.join(repoRoot, 'client');
const artifactsDir = fileURLToPath(new URL('./artifacts/', import.meta.url));
const chromiumPath = process.env.CHROMIUM_PATH ?? '/usr/bin/chromium';

const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

const STEP_TIMEOUT_MS = 10_000;
const LEVEL = 3;

let server;
let browser;

before(async () => {
  fs.mkdirSync(artifactsDir, { recursive: true });
  server = await startServer(serverBinary, clientDir);
  browser = await chromium.launch({
    executablePath: chromiumPath,
    args: CHROMIUM_ARGS,
    timeout: 30_000,
  });
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

// Every context closes when its test ends, passed or failed, so no room outlives its test.
async function newContext(t, options) {
  const context = await browser.newContext(options);
  t.after(() => context.close());
  return context;
}

async function openPlayer(t, name, contextOptions, press) {
  const context = await newContext(t, contextOptions);
  const page = await context.newPage();
  page.setDefaultTimeout(STEP_TIMEOUT_MS);
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  await page.goto(server.url);
  await page.locator('#app[data-phase="lobby"]').waitFor();
  return { name, page, context, errors, press: (selector) => press(page.locator(selector)) };
}

function cellStates(page) {
  return page.$$eval('#board .cell', (cells) => cells.map((cell) => cell.dataset.state));
}

function waitForPieces(page, count) {
  return page.waitForFunction(
    (expected) => document.querySelectorAll('#board .cell.p1, #board .cell.p2').length === expected,
    count,
    { timeout: STEP_TIMEOUT_MS },
  );
}

function screenshot(player, stage) {
  return player.page.screenshot({
    path: path.join(artifactsDir, `${player.name}-${stage}.png`),
    animations: 'disabled',
  });
}

async function assertInSync(player) {
  assert.equal(await player.page.textContent('#desync-banner'), '', `${player.name} desync banner`);
  assert.equal(await player.page.isHidden('#desync-banner'), true, player.name);
}

function openPhone(t) {
  return openPlayer(
    t,
    'phone',
    { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true },
    (locator) => locator.tap(),
  );
}

function openDesktop(t) {
  return openPlayer(t, 'desktop', { viewport: { width: 1280, height: 800 } }, (locator) =>
    locator.click(),
  );
}

// A bare page with no client loaded, from which a test drives raw game sockets of its own.
async function openScriptedPeer(t) {
  const context = await newContext(t);
  const page = await context.newPage();
  page.setDefaultTimeout(STEP_TIMEOUT_MS);
  return { page, context, socketUrl: `ws://127.0.0.1:${server.port}/zentrolux_server` };
}

async function createRoom(player, level) {
  await player.press(`.level[data-level="${level}"]`);
  await player.press('#create');
  await player.page.locator('#app[data-phase="waiting"]').waitFor();
  return Number(await player.page.locator('#waiting-room').textContent());
}

test('two browsers play a whole game through the server', { timeout: 120_000 }, async (t) => {
  const creator = await openPhone(t);
  const joiner = await openDesktop(t);
  const players = [creator, joiner];
  await joiner.page.locator('#no-rooms').waitFor();
  await screenshot(creator, 'lobby');

  const room = await createRoom(creator, LEVEL);
  assert.ok(room > 0, `room number ${room}`);
  await screenshot(creator, 'waiting');

  const joinButton = joiner.page.locator(`#room-list button[data-room="${room}"]`);
  await joinButton.waitFor();
  await screenshot(joiner, 'lobby');
  await joinButton.click();

  for (const { page } of players) await page.locator('#app[data-phase="playing"]').waitFor();
  const [creatorSetup, joinerSetup] = await Promise.all(
    players.map(({ page }) =>
      Promise.all(['#game-room', '#game-level', '#game-seed'].map((id) => page.textContent(id))),
    ),
  );
  assert.deepEqual(creatorSetup, joinerSetup);
  assert.deepEqual(creatorSetup.slice(0, 2), [String(room), String(LEVEL)]);
  assert.match(creatorSetup[2], /^-?[0-9]+$/);
  const startBoard = await cellStates(creator.page);
  assert.deepEqual(await cellStates(joiner.page), startBoard);
  assert.equal(startBoard.filter((state) => state === 'stone').length, 8);
  assert.equal(await creator.page.textContent('#turn'), 'Your turn');
  assert.equal(await joiner.page.textContent('#turn'), "Opponent's turn");

  // The creator stacks the first column and the joiner the last: the creator wins on move 7,
  // whatever stones the seed put down, since no column holds more than two.
  const lastColumn = (await creator.page.locator('#board .column').count()) - 1;
  for (let move = 1; move <= 7; move++) {
    const mover = move % 2 === 1 ? creator : joiner;
    const column = mover === creator ? 0 : lastColumn;
    await mover.page.locator('#turn', { hasText: 'Your turn' }).waitFor();
    await mover.press(`#board .column[data-column="${column}"]`);
    await Promise.all(players.map(({ page }) => waitForPieces(page, move)));
    if (move === 3) await Promise.all(players.map((player) => screenshot(player, 'playing')));
  }

  for (const { page } of players) await page.locator('#app[data-phase="finished"]').waitFor();
  assert.equal(await creator.page.textContent('#result'), 'You win!');
  assert.equal(await joiner.page.textContent('#result'), 'You lose.');
  const endBoard = await cellStates(creator.page);
  assert.deepEqual(await cellStates(joiner.page), endBoard);
  for (const player of players) {
    assert.equal(await player.page.locator('#board .cell.win').count(), 4, player.name);
    assert.equal(await player.page.locator('#board .column:enabled').count(), 0, player.name);
    await assertInSync(player);
  }
  await screenshot(creator, 'finished');
  await screenshot(joiner, 'finished');

  await joiner.context.close();
  await creator.page.locator('#left-banner').waitFor();
  assert.equal(await creator.page.textContent('#left-banner'), 'Your opponent left the game.');
  assert.equal(await creator.page.textContent('#result'), 'You win!');
  await assertInSync(creator);
  await screenshot(creator, 'opponent-left');

  const log = server.log();
  assert.doesNotMatch(log, new RegExp(`Checksum failure\\.  Room: ${room},`));
  assert.match(log, new RegExp(`Randomizing with seed: ${creatorSetup[2]}\\n`));
  assert.match(log, new RegExp(`Room ${room}: Message: 1 drop 0\\n`));
  assert.match(log, new RegExp(`Room ${room}: Message: 2 drop ${lastColumn}\\n`));

  await creator.press('#back-to-lobby');
  await creator.page.locator('#app[data-phase="lobby"]').waitFor();
  await creator.page.locator('#no-rooms').waitFor();

  assert.deepEqual(creator.errors, []);
  assert.deepEqual(joiner.errors, []);
});

test('the lobby follows the room list and tells when all rooms are taken', {
  timeout: 60_000,
}, async (t) => {
  const player = await openPhone(t);
  await player.page.locator('#no-rooms').waitFor();
  const filler = await openScriptedPeer(t);
  const created = await filler.page.evaluate(
    async ({ url, timeoutMs }) => {
      // Each socket creates one room and keeps it for as long as the page lives.
      for (let attempt = 0; attempt < 13; attempt++) {
        const reply = await new Promise((resolve, reject) => {
          const socket = new WebSocket(url);
          socket.onopen = () => socket.send('create 1');
          socket.onmessage = (event) => resolve(event.data);
          socket.onerror = () => reject(new Error('filler socket failed'));
          setTimeout(() => reject(new Error('no answer to create')), timeoutMs);
        });
        if (reply === '1 full') return attempt;
      }
      return -1;
    },
    { url: filler.socketUrl, timeoutMs: STEP_TIMEOUT_MS },
  );
  assert.equal(created, 12);
  await player.page.waitForFunction(
    () => document.querySelectorAll('#room-list button[data-room]').length === 12,
  );

  await player.press('#create');
  const notice = player.page.locator('#lobby-notice');
  await notice.waitFor();
  assert.equal(
    await notice.textContent(),
    'All 12 rooms are in use. Join an open room or try again later.',
  );
  assert.equal(await player.page.getAttribute('#app', 'data-phase'), 'lobby');
  await screenshot(player, 'full');

  await filler.context.close();
  await player.page.locator('#no-rooms').waitFor();
  assert.equal(await player.page.locator('#room-list button').count(), 0);
  await createRoom(player, 1);
  assert.deepEqual(player.errors, []);
});

test('a checksum that differs from the opponent\'s shows the desync banner', {
  timeout: 60_000,
}, async (t) => {
  const player = await openPhone(t);
  const room = await createRoom(player, 1);
  const opponent = await openScriptedPeer(t);
  // Joins as player 2 and answers every relayed move with a checksum no client computes.
  await opponent.page.evaluate(
    async ({ url, room, timeoutMs }) => {
      const socket = new WebSocket(url);
      await new Promise((resolve, reject) => {
        socket.onopen = resolve;
        setTimeout(() => reject(new Error('opponent socket did not open')), timeoutMs);
      });
      let movesSeen = 0;
      socket.onmessage = (event) => {
        if (/^[12] drop [0-9]+$/.test(event.data)) socket.send(`check ${++movesSeen} bogus`);
      };
      socket.send(`join ${room}`);
    },
    { url: opponent.socketUrl, room, timeoutMs: STEP_TIMEOUT_MS },
  );
  await player.page.locator('#app[data-phase="playing"]').waitFor();
  await assertInSync(player);

  await player.press('#board .column[data-column="3"]');
  const banner = player.page.locator('#desync-banner');
  await banner.waitFor();
  assert.equal(await banner.textContent(), 'Out of sync with your opponent since move 1.');
  assert.match(server.log(), new RegExp(`Checksum failure\\.  Room: ${room}, Message number 1,`));
  await screenshot(player, 'desync');
  assert.deepEqual(player.errors, []);
});
