import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";

export interface MenuItem {
  label: string;
  run: () => void;
  testId?: string;
  destructive?: boolean;
  /** A setting turned on or off by the row, shown ticked while on. */
  checked?: boolean;
  /** What the row does, shown when the pointer rests on it. */
  title?: string;
}

/**
 * A "⋯" button that opens a short list of actions; any click elsewhere closes it, and so does
 * Escape, which gives the focus back to the button.
 */
export function PopupMenu({ items, label, testId }: { items: MenuItem[]; label: string; testId?: string }) {
  const [open, setOpen] = useState(false);
  const [above, setAbove] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLDivElement>(null);
  // A list that would run past the bottom of what scrolls around it opens upwards instead.
  useLayoutEffect(() => {
    if (!open || !list.current) {
      setAbove(false);
      return;
    }
    setAbove(list.current.getBoundingClientRect().bottom > visibleBottom(root.current));
  }, [open]);
  useEffect(() => {
    if (!open) return;
    const close = (event: MouseEvent) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    // Before a dialog around the menu sees the key.
    const escape = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented) return;
      event.preventDefault();
      setOpen(false);
      button.current?.focus();
    };
    document.addEventListener("mousedown", close);
    document.addEventListener("keydown", escape);
    return () => {
      document.removeEventListener("mousedown", close);
      document.removeEventListener("keydown", escape);
    };
  }, [open]);
  return (
    <div className="popup-menu" ref={root}>
      <button
        ref={button}
        className="icon-button"
        aria-label={label}
        aria-haspopup="menu"
        aria-expanded={open}
        data-testid={testId}
        onClick={(event) => {
          event.stopPropagation();
          setOpen(!open);
        }}
      >
        ⋯
      </button>
      {open && (
        <div ref={list} className={above ? "popup-menu-list above" : "popup-menu-list"} role="menu">
          {items.map((item) => (
            <MenuRow key={item.label} item={item} close={() => setOpen(false)} />
          ))}
        </div>
      )}
    </div>
  );
}

// Where the element stops being visible: the bottom of the nearest ancestor that clips or scrolls
// it, or of the window.
function visibleBottom(element: HTMLElement | null): number {
  let bottom = window.innerHeight;
  for (let parent = element?.parentElement; parent; parent = parent.parentElement) {
    if (/(auto|scroll|hidden)/.test(getComputedStyle(parent).overflowY)) {
      bottom = Math.min(bottom, parent.getBoundingClientRect().bottom);
      break;
    }
  }
  return bottom;
}

function MenuRow({ item, close }: { item: MenuItem; close: () => void }): ReactNode {
  return (
    <button
      role={item.checked === undefined ? "menuitem" : "menuitemcheckbox"}
      aria-checked={item.checked}
      title={item.title}
      className={item.destructive ? "popup-menu-item destructive" : "popup-menu-item"}
      data-testid={item.testId}
      onClick={(event) => {
        event.stopPropagation();
        close();
        item.run();
      }}
    >
      {item.checked !== undefined && <span className="popup-menu-check">{item.checked ? "✓" : ""}</span>}
      {item.label}
    </button>
  );
}
