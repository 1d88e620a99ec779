#!/usr/bin/env python3
"""Keep some leaves of a Newick tree and drop the rest.

    prune-tree.py TREEFILE LEAF [LEAF ...]

Writes the tree that joins the kept leaves, in Newick form, on standard
output. A node left with one child is merged into it, and the branch
lengths along the merged path are added up exactly (in decimal, so that
0.1 + 0.2 stays 0.3). The length above the new root is dropped: it joins
the kept leaves to nothing. The tree is read from the last word of the
file, like runZelk does; internal labels are dropped.
"""
import sys
from decimal import Decimal


class Node:
    def __init__(self, parent=None):
        self.parent = parent
        self.children = []
        self.name = ""
        self.length = Decimal(0)


def parse(text):
    root = Node()
    cursor = root
    i = 0
    while i < len(text):
        c = text[i]
        if c == "(":
            child = Node(cursor)
            cursor.children.append(child)
            cursor = child
        elif c == ",":
            cursor = cursor.parent
            child = Node(cursor)
            cursor.children.append(child)
            cursor = child
        elif c == ")":
            cursor = cursor.parent
        elif c == ":":
            end = i + 1
            while end < len(text) and text[end] not in ",);":
                end += 1
            cursor.length = Decimal(text[i + 1:end])
            i = end
            continue
        elif c == ";":
            break
        elif not cursor.children:
            cursor.name += c
        i += 1
    if cursor is not root:
        sys.exit("prune-tree: unbalanced parentheses")
    return root


def prune(node, keep):
    """Returns the pruned copy of `node`, or None when it keeps no leaf."""
    if not node.children:
        return node if node.name in keep else None
    kept = [c for c in (prune(c, keep) for c in node.children) if c]
    if not kept:
        return None
    if len(kept) == 1:
        only = kept[0]
        only.length += node.length
        return only
    node.children = kept
    return node


def length_text(value):
    return format(value.normalize(), "f")


def write(node):
    if not node.children:
        return node.name
    return "(" + ",".join(
        write(c) + ":" + length_text(c.length) for c in node.children) + ")"


def leaves(node):
    if not node.children:
        yield node.name
    for c in node.children:
        yield from leaves(c)


def main(argv):
    if len(argv) < 3:
        sys.exit("usage: prune-tree.py TREEFILE LEAF [LEAF ...]")
    with open(argv[1]) as f:
        words = f.read().split()
    root = parse(words[-1] if words else "")
    keep = set(argv[2:])
    missing = keep - set(leaves(root))
    if missing:
        sys.exit("prune-tree: no leaf named " + ", ".join(sorted(missing)))
    print(write(prune(root, keep)) + ";")


if __name__ == "__main__":
    main(sys.argv)
