import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./ui/App";
import "./ui/app.css";
import { invoke } from "./platform/bridge";
import { onClosing } from "./platform/lifecycle";
import { engine, type EngineMethod, type EngineRequests } from "./engine/engine";

// A handle for automation (scripts, agents, end-to-end tests) to reach the same commands, engine
// requests and closing registry the interface uses; it grants nothing the page could not already do.
const request = <M extends EngineMethod>(method: M, args: EngineRequests[M][0]) =>
  engine().then((connected) => connected.request(method, args));
(window as unknown as { tamble: object }).tamble = { invoke, onClosing, engine: request };

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
