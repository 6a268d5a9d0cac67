import { defineConfig } from "vitest/config";

// The bundle is served from memory by the desktop host under its own scheme and, in
// browser mode, below a token path; relative asset paths work under both.
export default defineConfig({
  base: "./",
  esbuild: { jsx: "automatic" },
  build: {
    target: "chrome102",
    outDir: process.env.TAMBLE_WEB_OUT ?? "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
  },
});
