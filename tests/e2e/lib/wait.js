// Waiting in end-to-end tests for something the app does in its own time.

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Waits until the check answers something truthy; answers it and how long it took. */
export async function eventually(check, what, timeoutMs = 8000) {
  const started = Date.now();
  let last;
  while (Date.now() - started < timeoutMs) {
    try {
      last = await check();
      if (last) return { value: last, ms: Date.now() - started };
    } catch (error) {
      last = error.message;
    }
    await sleep(50);
  }
  throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
}
