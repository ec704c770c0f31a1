import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { createRng } from '../../client/js/prng.js';

const take = (rng, count) => Array.from({ length: count }, () => rng.nextUint32());

describe('createRng', () => {
  test('the same seed gives the same sequence', () => {
    assert.deepEqual(take(createRng(1718000000), 50), take(createRng(1718000000), 50));
  });

  test('nearby seeds give different sequences', () => {
    const sequences = [0, 1, 2, -1].map((seed) => take(createRng(seed), 4).join(','));
    assert.equal(new Set(sequences).size, sequences.length);
  });

  test('a negative seed is the same seed modulo 2^32', () => {
    assert.deepEqual(take(createRng(-5), 10), take(createRng(2 ** 32 - 5), 10));
  });

  test('values are unsigned 32-bit integers and not stuck', () => {
    const values = take(createRng(42), 1000);
    for (const value of values) {
      assert.ok(Number.isInteger(value) && value >= 0 && value < 2 ** 32, `${value}`);
    }
    assert.ok(new Set(values).size > 990);
  });

  test('nextInt stays below its bound and reaches every value', () => {
    const rng = createRng(7);
    const seen = new Set();
    for (let i = 0; i < 500; i++) {
      const value = rng.nextInt(7);
      assert.ok(value >= 0 && value < 7, `${value}`);
      seen.add(value);
    }
    assert.equal(seen.size, 7);
  });

  test('bad seeds and bounds are refused', () => {
    for (const seed of [1.5, NaN, '3', undefined]) {
      assert.throws(() => createRng(seed), TypeError, `seed ${seed}`);
    }
    const rng = createRng(1);
    for (const bound of [0, -1, 2.5, 2 ** 32 + 1]) {
      assert.throws(() => rng.nextInt(bound), RangeError, `bound ${bound}`);
    }
  });
});
