#!/bin/bash
# Each kind of call that crosses a boundary of the program (HTML into a
# document, a request, a settings file, a prompt, a child process, a file
# replaced whole, a print dialog) has one gate, a source file of its own.
# This reads what the compiled objects ask the linker for (nm -u -C) and names
# every object but the gate's that references one of the gate's entry points,
# and every gate whose own object references none of them (it was renamed,
# or the rule no longer describes it).
#
# Usage: gates_link_rule.sh ARCHIVE_OR_OBJECT...
# Prints what it finds; exits 1 when it finds anything.
#
# A call through a pointer to a virtual function names no symbol, so the
# source guards beside this rule stay.

if [ $# -eq 0 ]; then
    echo "usage: $0 ARCHIVE_OR_OBJECT..." >&2
    exit 2
fi

# gate (its object is <gate>.<suffix>.o) and the demangled names of its entry
# points: class, "::", member and "(" begin each.
gates=(boundedhtml requestgate settingsstore prompts childprocess serverpidfile
       dayplannerview_print)
declare -A entries
entries[boundedhtml]='^(QTextDocument|QTextCursor|QTextDocumentFragment|QTextEdit)::(setHtml|setMarkdown|insertHtml|insertMarkdown|fromHtml|fromMarkdown)\(|^QTextEdit::setText\(|^QTextEdit::QTextEdit\(QString const&, QWidget\*\)|^QTextBrowser::setSource\('
entries[requestgate]='^QNetworkAccessManager::(get|post|put|head|deleteResource|sendCustomRequest|setRedirectPolicy|setTransferTimeout)\(|^QNetworkRequest::(QNetworkRequest|setMaximumRedirectsAllowed|setTransferTimeout)\('
entries[settingsstore]='^QSettings::(QSettings|setPath)\('
entries[prompts]='^QMessageBox::(QMessageBox|information|question|warning|critical|about|aboutQt|standardIcon)\(|^QInputDialog::(QInputDialog|getText|getMultiLineText|getItem|getInt|getDouble)\(|^QFileDialog::(QFileDialog|getOpenFileName|getOpenFileNames|getOpenFileUrl|getOpenFileUrls|getSaveFileName|getSaveFileUrl|getExistingDirectory|getExistingDirectoryUrl|getOpenFileContent|saveFileContent)\(|^QColorDialog::(QColorDialog|getColor|customCount|customColor|setCustomColor|standardColor|setStandardColor)\('
entries[childprocess]='^QProcess::(start|startDetached|startCommand|execute|open)\('
entries[serverpidfile]='^QSaveFile::QSaveFile\('
entries[dayplannerview_print]='^QPrintDialog::QPrintDialog\('

# One line per undefined symbol: the object's name (an archive member's own
# name, else the file's), a tab, the demangled symbol.
symbols=$(
    for file in "$@"; do
        if [ ! -r "$file" ]; then
            echo "cannot read $file" >&2
            exit 2
        fi
        LC_ALL=C nm -A -u -C "$file" 2>/dev/null || exit 2
    done | LC_ALL=C sed -nE 's/^[^[:space:]]*[:/]([^:/[:space:]]+\.o):[[:space:]]+U (.*)$/\1\t\2/p;
                             s/^([^:/[:space:]]+\.o):[[:space:]]+U (.*)$/\1\t\2/p'
)
status=$?
if [ $status -ne 0 ] || [ -z "$symbols" ]; then
    echo "no undefined symbols read from: $*" >&2
    exit 2
fi

found=0
[ -n "$GATES_LINK_RULE_SHOW" ] && printf "%s\n" "$symbols" | wc -l
for gate in "${gates[@]}"; do
    pattern=${entries[$gate]}
    own="^${gate}\\.[A-Za-z+]+\\.o\$"
    # (Patterns reach awk through the environment: -v would read their
    # backslashes as escapes.)
    references=$(printf '%s\n' "$symbols" | P=$pattern awk -F '\t' '$2 ~ ENVIRON["P"]' | LC_ALL=C sort -u)
    outside=$(printf '%s\n' "$references" | O=$own awk -F '\t' 'NF == 2 && $1 !~ ENVIRON["O"]')
    if [ -n "$outside" ]; then
        found=1
        printf '%s\n' "$outside" | awk -F '\t' -v g="$gate" '{ print g ": " $1 " references " $2 }'
    fi
    if ! printf '%s\n' "$references" | O=$own awk -F '\t' 'NF == 2 && $1 ~ ENVIRON["O"] { f = 1 } END { exit !f }'; then
        found=1
        echo "$gate: the gate's own object references none of its entry points"
    fi
done
exit $found
