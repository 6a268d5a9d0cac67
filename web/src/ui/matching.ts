// Which of a list's names a typed query finds, best first: names that start with it, then names
// with a word that starts with it, then names that hold it anywhere; case is ignored and the
// list's own order is kept within each rank.

function rankOf(name: string, wanted: string): number {
  const lower = name.toLowerCase();
  if (lower.startsWith(wanted)) return 0;
  const at = lower.indexOf(wanted);
  if (at < 0) return -1;
  for (let from = at; from >= 0; from = lower.indexOf(wanted, from + 1)) {
    if (!/[\p{L}\p{N}]/u.test(lower[from - 1] ?? "")) return 1;
  }
  return 2;
}

export function bestMatches<T>(items: readonly T[], name: (item: T) => string, query: string, limit: number): T[] {
  const wanted = query.toLowerCase();
  const ranked: T[][] = [[], [], []];
  for (const item of items) {
    const rank = rankOf(name(item), wanted);
    if (rank >= 0) ranked[rank].push(item);
  }
  return ranked.flat().slice(0, limit);
}
