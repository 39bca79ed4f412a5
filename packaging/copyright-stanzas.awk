# The stanzas of a Debian copyright file (machine-readable format) that cover the given
# files, each with the files it covers: for each file the last stanza whose Files patterns
# match it, as the format rules. Prints, a blank line before each, "Files:" with the files
# (named PREFIX/path), the stanza's Copyright field as it stands and its License's first
# line; then, on a line of its own, "licenses:" and every licence name used.
#   files="src/a.c src/b.h" prefix=raylib comment="..." awk -f copyright-stanzas.awk COPYRIGHT
# (from the environment, which keeps a comment's line breaks). `comment`, when given, is
# added to the stanza that covers the first file.
BEGIN {
    RS = ""; FS = "\n"; count = 0
    files = ENVIRON["files"]; prefix = ENVIRON["prefix"]; comment = ENVIRON["comment"]
}

# A pattern of the format ("*" any characters, "/" too; "?" one) as an anchored regex.
function glob_regex(glob,    out, i, c) {
    out = "^"
    for (i = 1; i <= length(glob); i++) {
        c = substr(glob, i, 1)
        if (c == "*") out = out ".*"
        else if (c == "?") out = out "."
        else if (index("\\^$.[]|()+{}", c) > 0) out = out "\\" c
        else out = out c
    }
    return out "$"
}

# One paragraph: a stanza when it has Files, else (a licence's text, the header) skipped.
{
    field = ""; files_value = ""; copyright = ""; license = ""
    for (i = 1; i <= NF; i++) {
        line = $i
        if (line ~ /^[A-Za-z-]+:/) {
            field = line; sub(/:.*/, "", field)
            value = line; sub(/^[A-Za-z-]+:[ \t]*/, "", value)
            if (field == "Files") files_value = value
            if (field == "Copyright") copyright = line
            if (field == "License") license = value
        } else if (field == "Files") {
            files_value = files_value " " line
        } else if (field == "Copyright") {
            copyright = copyright "\n" line
        }
    }
    if (files_value == "") next
    count++
    stanza_copyright[count] = copyright
    stanza_license[count] = license
    n = split(files_value, globs, /[ \t]+/)
    stanza_globs[count] = ""
    for (j = 1; j <= n; j++) if (globs[j] != "") stanza_globs[count] = stanza_globs[count] " " glob_regex(globs[j])
}

END {
    n = split(files, wanted, / +/)
    for (i = 1; i <= n; i++) {
        if (wanted[i] == "" || (wanted[i] in seen)) continue
        seen[wanted[i]] = 1
        covering = 0
        for (s = 1; s <= count; s++) {
            m = split(stanza_globs[s], regexes, / /)
            for (k = 1; k <= m; k++) if (regexes[k] != "" && wanted[i] ~ regexes[k]) covering = s
        }
        if (covering == 0) {
            print "no stanza covers " wanted[i] > "/dev/stderr"
            failed = 1
            continue
        }
        if (!(covering in listed)) { order[++groups] = covering; listed[covering] = "" }
        listed[covering] = listed[covering] "\n " prefix "/" wanted[i]
        if (i == 1) commented = covering
    }
    if (failed) exit 1
    for (g = 1; g <= groups; g++) {
        s = order[g]
        print ""
        print "Files:" listed[s]
        print stanza_copyright[s]
        print "License: " stanza_license[s]
        if (s == commented && comment != "") print comment
        names = names " " stanza_license[s]
    }
    print "licenses:" names
}
