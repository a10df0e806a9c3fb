#!/bin/bash
# Every request is built and sent by RequestGate: outside core/requestgate.cpp
# no source makes, copies or stores Qt's request, chooses a redirect policy
# or sets a transfer time-out. Run from the source root; prints what it finds.
dirs="app ai core planning platform scripture sermon sync"
found=$(
    {
        grep -rnE 'QNetworkRequest([^:A-Za-z_]|$)|RedirectPolicyAttribute|setRedirectPolicy|MaximumRedirectsAllowed' $dirs
        # The sync engine's own setter passes the value on to the gate.
        grep -rnE 'setTransferTimeout\(' $dirs | grep -vE '(void |SyncEngine::|m_engine->)setTransferTimeout\('
    } | grep -vE '^[^:]+:[0-9]+:#include' | cut -d: -f1 | sort -u
)
echo "$found"
test "$found" = core/requestgate.cpp
