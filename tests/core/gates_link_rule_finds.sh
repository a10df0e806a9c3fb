#!/bin/bash
# The link rule over a library of planted calls: it must fail, name each
# planted call with its gate, and find that no gate's own object is there.
# Usage: gates_link_rule_finds.sh RULE_SCRIPT PLANTED_ARCHIVE
rule=$1
planted=$2
output=$(bash "$rule" "$planted")
status=$?
printf '%s\n' "$output"
failed=0
if [ $status -ne 1 ]; then
    echo "FAIL: the rule ended with $status, not 1"
    failed=1
fi
# gate, object, the start of the symbol named.
expected='boundedhtml gates_planted.cpp.o QTextEdit::QTextEdit(QString const&, QWidget*)
boundedhtml gates_planted.cpp.o QTextBrowser::setSource(
requestgate gates_planted.cpp.o QNetworkAccessManager::get(
requestgate gates_planted.cpp.o QNetworkRequest::QNetworkRequest()
settingsstore gates_planted.cpp.o QSettings::QSettings(
prompts gates_planted.cpp.o QMessageBox::QMessageBox(
childprocess gates_planted.cpp.o QProcess::start(
serverpidfile gates_planted.cc.o QSaveFile::QSaveFile(
dayplannerview_print gates_planted.cpp.o QPrintDialog::QPrintDialog('
while read -r gate object symbol; do
    if ! printf '%s\n' "$output" | grep -qF -- "$gate: $object references $symbol"; then
        echo "FAIL: not named: $gate: $object references $symbol"
        failed=1
    fi
done <<< "$expected"
for gate in boundedhtml requestgate settingsstore prompts childprocess serverpidfile \
    dayplannerview_print; do
    if ! printf '%s\n' "$output" | grep -qxF -- "$gate: the gate's own object references none of its entry points"; then
        echo "FAIL: the missing gate $gate is not named"
        failed=1
    fi
done
exit $failed
