// A few colours to give a note or an entry, and none.
export const kColorChoices = ["#d0463b", "#e08a2c", "#c9a227", "#3f9b57", "#2f8f9d", "#4a6fd1", "#8a56c8", "#c2519a"];

export function ColorChoice({
  value,
  onChange,
  testId,
}: {
  value: string | undefined;
  onChange: (color: string) => void;
  testId: string;
}) {
  return (
    <div className="color-choice" role="radiogroup" data-testid={testId}>
      <button
        role="radio"
        aria-checked={!value}
        aria-label="No colour"
        className={value ? "color-swatch color-none" : "color-swatch color-none selected"}
        onClick={() => onChange("")}
      />
      {kColorChoices.map((color) => (
        <button
          key={color}
          role="radio"
          aria-checked={value === color}
          aria-label={color}
          className={value?.toLowerCase() === color ? "color-swatch selected" : "color-swatch"}
          style={{ background: color }}
          onClick={() => onChange(color)}
        />
      ))}
    </div>
  );
}
