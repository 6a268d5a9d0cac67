import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./ui/App";
import "./ui/app.css";
import { invoke } from "./platform/bridge";
import { onClosing } from "./platform/lifecycle";

// A handle for automation (scripts, agents, end-to-end tests) to reach the same commands and
// closing registry the interface uses; it grants nothing the page could not already do.
(window as unknown as { tamble: object }).tamble = { invoke, onClosing };

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
