import { useLayoutEffect, useRef, useState } from "react";
import { invoke } from "../platform/bridge";
import { notifyFailure } from "../platform/notifications";

/** The app's log in the settings: its last part shown on request, newest at the bottom, and its
 *  folder shown in the file manager. */
export function LogSettings() {
  const [tail, setTail] = useState<string | null>(null);
  const shown = useRef<HTMLPreElement>(null);

  // A log is read from its end: the newest lines are in view.
  useLayoutEffect(() => {
    if (!shown.current) return;
    shown.current.scrollTop = shown.current.scrollHeight;
    shown.current.scrollIntoView({ block: "nearest" });
  }, [tail]);

  const read = async () => {
    try {
      setTail(await invoke<string>("read_log_tail"));
    } catch (error) {
      notifyFailure("read the log", error);
    }
  };
  const reveal = async () => {
    try {
      await invoke("reveal_logs");
    } catch (error) {
      notifyFailure("show the log folder", error);
    }
  };

  return (
    <>
      <h3>Log</h3>
      <p className="settings-hint">What the app did, newest last — useful when something went wrong.</p>
      <div className="settings-row">
        <button className="plain-button" data-testid="show-log" onClick={() => void read()}>
          {tail === null ? "Show the log" : "Read again"}
        </button>
        <button className="plain-button" data-testid="reveal-logs" onClick={() => void reveal()}>
          Show in the file manager
        </button>
      </div>
      {tail !== null && (
        <pre className="log-tail" data-testid="log-tail" ref={shown} tabIndex={0}>
          {tail === "" ? "The log is empty." : tail}
        </pre>
      )}
    </>
  );
}
