// Start-up time of the desktop app to its first loaded page (the version shown, which needs
// the bridge round trip), median of N launches, against a peer measured in the same run:
// Debian's Chromium starting headless and loading the same bundle from browser mode.
// Run under a display (xvfb-run) after a build: node bench/startup.mjs [N]
import { launchWindow, launchBrowserMode, launchChromium, stop } from "../tests/e2e/lib/app.js";

const runs = Number(process.argv[2] ?? 10);
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const versionShown = () => document.querySelector("[data-testid=version]")?.textContent?.startsWith("tamble ");

const app = [];
for (let run = 0; run < runs; run++) {
  const started = Date.now();
  const launched = await launchWindow();
  await launched.page.waitForFunction(versionShown, null, { timeout: 30000 });
  app.push(Date.now() - started);
  await launched.browser.close().catch(() => {});
  await stop(launched.child);
}

const server = await launchBrowserMode();
const peer = [];
for (let run = 0; run < runs; run++) {
  const started = Date.now();
  const browser = await launchChromium();
  const page = await browser.newPage();
  await page.goto(server.url);
  await page.waitForFunction(versionShown, null, { timeout: 30000 });
  peer.push(Date.now() - started);
  await browser.close();
}
await stop(server.child);

const appMedian = median(app);
const peerMedian = median(peer);
console.log(`tamble window, spawn to first page with version: median ${appMedian} ms over ${runs} (${app.join(", ")})`);
console.log(`peer: chromium headless start + same bundle: median ${peerMedian} ms (${peer.join(", ")})`);
console.log(`ratio tamble/peer: ${(appMedian / peerMedian).toFixed(2)}`);
