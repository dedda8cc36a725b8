// A proposal shown in the document, kept or dropped as the editor holds it:
// the spans of one side go, the other side loses its mark, and a block that
// held nothing but removed text goes with it instead of staying empty.
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { Transform } from "@tiptap/pm/transform";

export const DIFF_DEL_MARK = "diffDel";
export const DIFF_INS_MARK = "diffIns";

/** What is left of the proposal: "inserted" keeps the proposed text, "deleted" the text it would replace. */
export type ProposalSide = "inserted" | "deleted";

const carries = (node: ProseMirrorNode, mark: string) => node.marks.some((one) => one.type.name === mark);

export function resolveProposal(doc: ProseMirrorNode, keep: ProposalSide): ProseMirrorNode {
  const dropped = keep === "inserted" ? DIFF_DEL_MARK : DIFF_INS_MARK;
  const lifted = keep === "inserted" ? DIFF_INS_MARK : DIFF_DEL_MARK;
  const ranges: Array<{ from: number; to: number }> = [];
  doc.descendants((node, pos) => {
    if (!node.isTextblock) return true;
    let whole = node.childCount > 0;
    node.forEach((child, offset) => {
      if (!carries(child, dropped)) {
        whole = false;
        return;
      }
      const from = pos + 1 + offset;
      const previous = ranges.at(-1);
      if (previous && previous.to === from) previous.to = from + child.nodeSize;
      else ranges.push({ from, to: from + child.nodeSize });
    });
    // The block was all removed text: it goes whole.
    if (whole) {
      while (ranges.length > 0 && ranges.at(-1)!.from > pos) ranges.pop();
      ranges.push({ from: pos, to: pos + node.nodeSize });
    }
    return false;
  });
  const transform = new Transform(doc);
  for (const range of ranges.reverse()) transform.delete(range.from, range.to);
  const liftedType = doc.type.schema.marks[lifted];
  if (liftedType) transform.removeMark(0, transform.doc.content.size, liftedType);
  const paragraph = doc.type.schema.nodes.paragraph;
  if (transform.doc.childCount === 0 && paragraph) return doc.type.create(null, paragraph.create());
  return transform.doc;
}
