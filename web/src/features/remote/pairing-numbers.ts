// The three numbers of a pairing challenge, drawn on the computer from the
// system's cryptographic random source. Only the computer knows which one it
// shows; the backend and the phone see the three in shuffled order.
export const PAIRING_CODE_MIN = 10;
export const PAIRING_CODE_MAX_EXCLUSIVE = 100;
export const PAIRING_CHALLENGE_TTL_MS = 60_000;

/** A uniform integer in [0, bound), without the bias of a plain modulo. */
export function secureRandomBelow(
  bound: number,
  fill: (array: Uint32Array) => void = (array) => globalThis.crypto.getRandomValues(array),
): number {
  const limit = Math.floor(0x1_0000_0000 / bound) * bound;
  const word = new Uint32Array(1);
  for (;;) {
    fill(word);
    if (word[0]! < limit) return word[0]! % bound;
  }
}

export interface PairingNumbers {
  correct: number;
  options: [number, number, number];
}

export function drawPairingNumbers(randomBelow: (bound: number) => number = (bound) => secureRandomBelow(bound)): PairingNumbers {
  const span = PAIRING_CODE_MAX_EXCLUSIVE - PAIRING_CODE_MIN;
  const drawn: number[] = [];
  while (drawn.length < 3) {
    const value = PAIRING_CODE_MIN + randomBelow(span);
    if (!drawn.includes(value)) drawn.push(value);
  }
  const options = [...drawn];
  for (let index = options.length - 1; index > 0; index -= 1) {
    const other = randomBelow(index + 1);
    [options[index], options[other]] = [options[other]!, options[index]!];
  }
  return { correct: drawn[0]!, options: options as [number, number, number] };
}
