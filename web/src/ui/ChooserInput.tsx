/** The text field above a list of choices: arrow keys move the active row (wrapping round),
 *  Enter takes it. Rows are named `<rowPrefix>-<index>` for assistive technology. */
export function ChooserInput(props: {
  listId: string;
  rowPrefix: string;
  count: number;
  active: number;
  onActive: (index: number) => void;
  onTake: (index: number) => void;
  value: string;
  onChange: (text: string) => void;
  placeholder: string;
  testId: string;
}) {
  const { count, active } = props;
  return (
    <input
      autoFocus
      className="switcher-input"
      data-testid={props.testId}
      role="combobox"
      aria-expanded="true"
      aria-controls={props.listId}
      aria-activedescendant={count > 0 ? `${props.rowPrefix}-${active}` : undefined}
      placeholder={props.placeholder}
      value={props.value}
      onChange={(event) => props.onChange(event.target.value)}
      onKeyDown={(event) => {
        if (event.key === "ArrowDown" || event.key === "ArrowUp") {
          event.preventDefault();
          const step = event.key === "ArrowDown" ? 1 : -1;
          props.onActive((active + step + count) % Math.max(count, 1));
        } else if (event.key === "Enter" && active < count) {
          event.preventDefault();
          props.onTake(active);
        }
      }}
    />
  );
}
