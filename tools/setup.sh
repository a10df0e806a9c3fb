# Shared set-up of run.sh and test.sh: installs the Debian packages that are
# missing, builds into build/ and prepares the resource folders beside the
# program. Sourced, not run.

QLY_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
QLY_BUILD="$QLY_ROOT/build"

QLY_PACKAGES=(
    build-essential cmake pkg-config ccache
    qt6-base-dev qt6-qpa-plugins libqt6sql6-sqlite qt6-multimedia-dev qt6-pdf-dev qt6-svg-dev
    libsodium-dev libzip-dev sqlite3 fonts-dejavu-core fonts-noto-color-emoji
    xvfb xauth poppler-utils unzip espeak-ng pciutils
    libreoffice-writer-nogui libreoffice-impress-nogui
    libsword-utils diatheke sword-text-kjv sword-text-web
    sword-dict-strongs-greek sword-dict-strongs-hebrew sword-dict-naves sword-comm-mhcc
    libsword-dev
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
    ffmpeg
)

qly_install_packages() {
    local missing=()
    local pkg
    for pkg in "${QLY_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    echo "Installing Debian packages: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

qly_build() {
    local jobs
    jobs="$(nproc 2>/dev/null || echo 2)"
    cmake -S "$QLY_ROOT" -B "$QLY_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$QLY_BUILD" -j "$jobs"
}

# A resource step that failed: an error when QLY_STRICT_RESOURCES=1 (the
# tests check the resources), else a warning, since the program runs without
# them.
qly_resource_failed() {
    if [ "${QLY_STRICT_RESOURCES:-0}" = 1 ]; then
        echo "Error: $1" >&2
        return 1
    fi
    echo "Warning: $1" >&2
}

# Resource folders the program reads beside its executable.
qly_prepare_resources() {
    local dir
    for dir in bibles dict dict/commentaries tts AI slides/backgrounds utils; do
        mkdir -p "$QLY_BUILD/$dir"
    done
    # Bibles, Strong's data, Nave's dictionary and a commentary from the
    # SWORD packages; outputs newer than their modules and the converter are
    # left alone.
    if ! "$QLY_BUILD/tools/qlyconvert" "$QLY_BUILD"; then
        qly_resource_failed "some resources could not be converted (see the messages above)." \
            || return 1
    fi
    # Slide backgrounds, painted by a small tool of ours; existing pictures
    # are left alone.
    if ! "$QLY_BUILD/tools/qlybackgrounds" "$QLY_BUILD/slides/backgrounds"; then
        qly_resource_failed "the slide backgrounds could not be painted." || return 1
    fi
}

# The welcome video beside the program, made from title cards when missing
# or older than its script. The program runs without it, so a failure warns.
qly_make_welcome_video() {
    if ! "$QLY_ROOT/tools/make-welcome-video.sh" "$QLY_BUILD/welcome.mp4"; then
        echo "Warning: the welcome video could not be made." >&2
    fi
}

qly_setup() {
    qly_install_packages
    qly_build
    qly_prepare_resources
    qly_make_welcome_video
}
