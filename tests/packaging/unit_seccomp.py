#!/usr/bin/python3
"""Runs a program under the system call filters a systemd unit file asks for.

    unit_seccomp.py UNIT-FILE PROGRAM [ARGS...]

From the unit: SystemCallFilter= (the groups expanded by `systemd-analyze
syscall-filter`, "~" lines taking groups away again), SystemCallArchitectures=
native, MemoryDenyWriteExecute=, RestrictAddressFamilies= and
RestrictNamespaces=, enforced with libseccomp as systemd does. One difference:
a call outside the allowed list kills the program (SIGSYS) instead of failing
with the unit's SystemCallErrorNumber, so that a program which gets through
its work here never made such a call at all.
"""
import errno
import os
import socket
import subprocess
import sys

import seccomp


def unit_settings(path):
    settings = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith(("#", ";", "[")) or "=" not in line:
                continue
            key, value = line.split("=", 1)
            settings.setdefault(key.strip(), []).append(value.strip())
    return settings


def expand(name, seen):
    if not name.startswith("@"):
        return {name}
    if name in seen:
        return set()
    seen.add(name)
    out = subprocess.run(["systemd-analyze", "syscall-filter", name], check=True, capture_output=True,
                         text=True).stdout
    calls = set()
    for line in out.splitlines()[1:]:
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        calls |= expand(line, seen)
    return calls


def allowed_calls(lines):
    allowed = None
    for line in lines:
        deny = line.startswith("~")
        names = set()
        for name in line.lstrip("~").split():
            names |= expand(name, set())
        if deny:
            allowed = (allowed if allowed is not None else set()) - names
        else:
            allowed = (allowed or set()) | names
    return allowed


def main():
    unit, argv = sys.argv[1], sys.argv[2:]
    settings = unit_settings(unit)
    allowed = allowed_calls(settings.get("SystemCallFilter", []))
    if not allowed:
        sys.exit("no SystemCallFilter= in " + unit)

    # The allow-list; libseccomp's default (no other architecture added) is
    # SystemCallArchitectures=native.
    listed = seccomp.SyscallFilter(defaction=seccomp.KILL_PROCESS)
    unknown = []
    for name in sorted(allowed):
        try:
            listed.add_rule(seccomp.ALLOW, name)
        except (RuntimeError, ValueError, OSError):
            unknown.append(name)

    # The unit's other seccomp-based settings, each an error return as in systemd.
    extra = seccomp.SyscallFilter(defaction=seccomp.ALLOW)
    if settings.get("MemoryDenyWriteExecute", ["no"])[-1] in ("yes", "true", "1"):
        wx = 0x2 | 0x4  # PROT_WRITE | PROT_EXEC
        extra.add_rule(seccomp.ERRNO(errno.EPERM), "mmap", seccomp.Arg(2, seccomp.MASKED_EQ, wx, wx))
        for name in ("mprotect", "pkey_mprotect"):
            extra.add_rule(seccomp.ERRNO(errno.EPERM), name, seccomp.Arg(2, seccomp.MASKED_EQ, 0x4, 0x4))
        extra.add_rule(seccomp.ERRNO(errno.EPERM), "shmat", seccomp.Arg(2, seccomp.MASKED_EQ, 0o100000, 0o100000))
    families = settings.get("RestrictAddressFamilies")
    if families:
        keep = {int(getattr(socket, name)) for name in families[-1].split()}
        for family in range(0, max(keep) + 1):
            if family not in keep:
                extra.add_rule(seccomp.ERRNO(errno.EAFNOSUPPORT), "socket", seccomp.Arg(0, seccomp.EQ, family))
        extra.add_rule(seccomp.ERRNO(errno.EAFNOSUPPORT), "socket", seccomp.Arg(0, seccomp.GT, max(keep)))
    if settings.get("RestrictNamespaces", ["no"])[-1] in ("yes", "true", "1"):
        for name in ("unshare", "setns"):
            extra.add_rule(seccomp.ERRNO(errno.EPERM), name)
        for flag in (0x00020000, 0x02000000, 0x04000000, 0x08000000, 0x10000000, 0x20000000, 0x40000000,
                     0x00000080):  # CLONE_NEWNS, NEWCGROUP, NEWUTS, NEWIPC, NEWUSER, NEWPID, NEWNET, NEWTIME
            extra.add_rule(seccomp.ERRNO(errno.EPERM), "clone", seccomp.Arg(0, seccomp.MASKED_EQ, flag, flag))
        extra.add_rule(seccomp.ERRNO(errno.ENOSYS), "clone3")

    print("seccomp: %d system calls allowed (%d unknown to libseccomp)" % (len(allowed) - len(unknown), len(unknown)),
          file=sys.stderr, flush=True)
    extra.load()
    listed.load()
    os.execv(argv[0], argv)


if __name__ == "__main__":
    main()
