import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { applyMove, createGame } from '../../client/js/game.js';
import { fnv1a, hashGame } from '../../client/js/state_hash.js';

function play(level, seed, columns) {
  let game = createGame(level, seed);
  for (const column of columns) {
    game = applyMove(game, game.turn, column);
    assert.ok(game, `move ${column} must be legal`);
  }
  return game;
}

describe('fnv1a', () => {
  test('matches the published 32-bit FNV-1a values', () => {
    const cases = [
      ['', '811c9dc5'],
      ['a', 'e40c292c'],
      ['foobar', 'bf9cf968'],
    ];
    for (const [text, expected] of cases) assert.equal(fnv1a(text), expected, text);
  });
});

describe('hashGame', () => {
  test('equal states reached separately hash equally', () => {
    const first = play(3, 99, [0, 1, 2, 3]);
    const second = play(3, 99, [0, 1, 2, 3]);
    assert.notEqual(first, second);
    assert.match(hashGame(first), /^[0-9a-f]{8}$/);
    assert.equal(hashGame(first), hashGame(second));
  });

  test('any difference in the state changes the hash', () => {
    const base = play(1, 5, [3, 3]);
    const variants = {
      'other column': play(1, 5, [3, 4]),
      'one move more': play(1, 5, [3, 3, 0]),
      'same cells, other player to move': { ...base, turn: 2 },
      'other level': play(2, 5, []),
      'other seed on a level with stones': play(2, 6, []),
      'same board, won': { ...base, winner: 1 },
      'same board, drawn': { ...base, draw: true },
    };
    const hashes = new Map([[hashGame(base), 'base']]);
    for (const [name, game] of Object.entries(variants)) {
      const hash = hashGame(game);
      assert.ok(!hashes.has(hash), `${name} collides with ${hashes.get(hash)}`);
      hashes.set(hash, name);
    }
  });

  test('the order of moves that lead to one board does not matter', () => {
    assert.equal(hashGame(play(1, 1, [0, 1, 2, 3])), hashGame(play(1, 1, [2, 3, 0, 1])));
  });
});
