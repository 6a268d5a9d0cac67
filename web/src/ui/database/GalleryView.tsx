import type { DatabaseViewAnswer } from "../../engine/engine";
import { RowCard } from "./BoardView";
import type { ViewRows } from "./view_rows";
import type { CellNames } from "./view_logic";

// The least width a card takes at each size, in rem.
const kCardWidths = { small: 9, medium: 13, large: 19 } as const;

/** The gallery: every row a card, with its first picture on top when it has one. */
export function GalleryView({
  answer,
  rows,
  names,
  pictureUrl,
}: {
  answer: DatabaseViewAnswer;
  rows: ViewRows;
  names: CellNames;
  /** The address a vault path of a picture is shown from. */
  pictureUrl: (path: string) => string | null;
}) {
  rows.ensure(0, answer.rowCount);
  const width = kCardWidths[answer.view.cardSize ?? "medium"];
  return (
    <div
      className="db-gallery"
      data-testid="db-gallery"
      style={{ gridTemplateColumns: `repeat(auto-fill, minmax(${width}rem, 1fr))` }}
    >
      {rows.loadedRows().map(({ row }) => (
        <RowCard
          key={row.id}
          row={row}
          answer={answer}
          names={names}
          pictureUrl={row.picture ? pictureUrl(row.picture) : null}
        />
      ))}
      {answer.rowCount === 0 && <p className="db-empty">No rows match.</p>}
    </div>
  );
}
