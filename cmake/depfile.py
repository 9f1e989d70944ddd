"""Reading make-style dep files, as compilers and moc write them."""


def prerequisites(text):
    """The prerequisites of a make-style dep file (one rule), unescaped."""
    _, _, deps = text.partition(": ")
    deps = deps.replace("\\\n", " ")
    out = []
    current = []
    i = 0
    while i < len(deps):
        c = deps[i]
        if c == "\\" and i + 1 < len(deps) and deps[i + 1] == " ":
            current.append(" ")
            i += 2
            continue
        if c.isspace():
            if current:
                out.append("".join(current))
                current = []
        else:
            current.append(c)
        i += 1
    if current:
        out.append("".join(current))
    return out
