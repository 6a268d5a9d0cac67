import { useEffect, useState } from "react";
import { dismiss, subscribe, type Notification } from "../platform/notifications";

/** The stack of notifications in the page's corner. */
export function Notifications() {
  const [items, setItems] = useState<readonly Notification[]>([]);
  useEffect(() => subscribe(setItems), []);
  return (
    <div className="notifications" role="status" aria-live="polite">
      {items.map((item) => (
        <div
          key={item.id}
          className={`notification notification-${item.kind}`}
          data-notification-id={item.id}
          data-testid={item.id === "guard-notice" ? "guard-notice" : "notification"}
        >
          <div className="notification-text">
            <div className="notification-title">{item.title}</div>
            {item.description && <div className="notification-description">{item.description}</div>}
          </div>
          {item.action && (
            <button
              className="notification-action"
              onClick={() => {
                item.action?.run();
                dismiss(item.id);
              }}
            >
              {item.action.label}
            </button>
          )}
          {!Number.isFinite(item.durationMs) && (
            <button className="notification-close" aria-label="Close" onClick={() => dismiss(item.id)}>
              ×
            </button>
          )}
        </div>
      ))}
    </div>
  );
}
