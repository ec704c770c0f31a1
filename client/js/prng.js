// Both players build the board from the seed the server hands out, so this generator must give
// the same sequence in every browser: 32-bit integer arithmetic only (mulberry32).

/** Returns a generator seeded with a 32-bit integer (a negative seed is taken modulo 2^32). */
export function createRng(seed) {
  if (!Number.isInteger(seed)) {
    throw new TypeError(`seed must be an integer, got ${seed}`);
  }
  let state = seed >>> 0;

  const nextUint32 = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let mixed = state;
    mixed = Math.imul(mixed ^ (mixed >>> 15), mixed | 1);
    mixed ^= mixed + Math.imul(mixed ^ (mixed >>> 7), mixed | 61);
    return (mixed ^ (mixed >>> 14)) >>> 0;
  };

  const nextInt = (bound) => {
    if (!Number.isInteger(bound) || bound < 1 || bound > 0x100000000) {
      throw new RangeError(`bound must be an integer in 1..2^32, got ${bound}`);
    }
    return nextUint32() % bound;
  };

  return { nextUint32, nextInt };
}
