#!/bin/bash
# Makes (or takes away) the filesystems that the filesystem-fault tests point
# the launcher's temp folder at: "full", a 512 KiB tmpfs that a launch fills
# up, and "read_only", a tmpfs mounted read-only, which refuses writes even
# to root (file permissions would not). Mounting needs root; without it the
# folders stay plain and the tests that need them say they were skipped.
set -u
command=$1
root=$2

case "$command" in
mount)
    "$0" unmount "$root"
    mkdir -p "$root/full" "$root/read_only"
    if mount -t tmpfs -o size=512k onefile_full "$root/full" &&
        mount -t tmpfs -o ro,size=64k onefile_read_only "$root/read_only"; then
        echo "small filesystems mounted in $root"
    else
        echo "cannot mount small filesystems here (not root?): filesystem-fault tests will be skipped"
    fi
    ;;
unmount)
    for folder in "$root/full" "$root/read_only"; do
        if mountpoint -q "$folder"; then umount "$folder"; fi
    done
    ;;
*)
    echo "usage: $0 mount|unmount FOLDER" >&2
    exit 2
    ;;
esac
exit 0
