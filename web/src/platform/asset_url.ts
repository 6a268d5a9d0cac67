// Addresses through which the page shows vault files (pictures, PDFs) by their path.

/** The asset URL of an absolute path: the whole path percent-encoded as one component. */
export function assetUrl(path: string): string {
  return `asset://localhost/${encodeURIComponent(path)}`;
}
