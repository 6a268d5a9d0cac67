import { useEffect, useRef, useState, type ReactNode } from "react";

/** A question the person answers before something happens. */
export interface Question {
  title: string;
  description?: string;
  confirmLabel: string;
  /** The other button's words; "Cancel" without them. */
  cancelLabel?: string;
  /** The confirming button is drawn as destructive. */
  destructive?: boolean;
}

type Asked = Question & { answer: (yes: boolean) => void };

let show: ((asked: Asked | null) => void) | null = null;

/** Asks the question in the page's dialog; answers whether the person confirmed. */
export function confirm(question: Question): Promise<boolean> {
  return new Promise((resolve) => {
    if (!show) {
      console.warn("[confirm] no dialog on the page");
      resolve(false);
      return;
    }
    const ask = show;
    ask({
      ...question,
      answer: (yes) => {
        ask(null);
        resolve(yes);
      },
    });
  });
}

/** Where confirmation questions appear; the page has one. */
export function ConfirmDialogHost() {
  const [asked, setAsked] = useState<Asked | null>(null);
  const confirmButton = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    show = setAsked;
    return () => {
      show = null;
    };
  }, []);
  useEffect(() => confirmButton.current?.focus(), [asked]);
  if (!asked) return null;
  return (
    <DialogFrame
      className="confirm-dialog"
      role="alertdialog"
      labelledBy="confirm-title"
      testId="confirm-dialog"
      onDismiss={() => asked.answer(false)}
    >
      <h2 id="confirm-title">{asked.title}</h2>
      {asked.description && <p>{asked.description}</p>}
      <div className="dialog-buttons">
        <button className="plain-button" data-testid="confirm-cancel" onClick={() => asked.answer(false)}>
          {asked.cancelLabel ?? "Cancel"}
        </button>
        <button
          ref={confirmButton}
          className={asked.destructive ? "danger-button" : "primary-button"}
          data-testid="confirm-ok"
          onClick={() => asked.answer(true)}
        >
          {asked.confirmLabel}
        </button>
      </div>
    </DialogFrame>
  );
}

// The dialogs open, the newest last: Escape closes the newest wherever the focus is.
const openDialogs: (() => void)[] = [];
window.addEventListener("keydown", (event) => {
  if (event.key !== "Escape" || event.defaultPrevented || openDialogs.length === 0) return;
  event.preventDefault();
  openDialogs[openDialogs.length - 1]();
});

/**
 * A dialog over the page: a click beside it or Escape dismisses it. It takes the focus when it
 * opens, unless something inside took it already, and gives it back to where it was when it closes.
 */
export function DialogFrame({
  className,
  role = "dialog",
  labelledBy,
  testId,
  onDismiss,
  children,
}: {
  className: string;
  role?: "dialog" | "alertdialog";
  labelledBy: string;
  testId: string;
  onDismiss: () => void;
  children: ReactNode;
}) {
  const frame = useRef<HTMLDivElement>(null);
  const dismiss = useRef(onDismiss);
  dismiss.current = onDismiss;
  // Taken while rendering, before a field inside takes the focus with autoFocus.
  const [before] = useState(() => (document.activeElement instanceof HTMLElement ? document.activeElement : null));
  useEffect(() => {
    if (!frame.current?.contains(document.activeElement)) frame.current?.focus();
    const close = () => dismiss.current();
    openDialogs.push(close);
    return () => {
      openDialogs.splice(openDialogs.indexOf(close), 1);
      if (before?.isConnected) before.focus();
    };
  }, [before]);
  return (
    <div className="dialog-backdrop" onMouseDown={onDismiss}>
      <div
        ref={frame}
        tabIndex={-1}
        className={`dialog ${className}`}
        role={role}
        aria-modal="true"
        aria-labelledby={labelledBy}
        data-testid={testId}
        onMouseDown={(event) => event.stopPropagation()}
      >
        {children}
      </div>
    </div>
  );
}
