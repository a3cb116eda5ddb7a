"""Prints the directory under PREFIX where this interpreter looks for packages."""
import os
import site
import sys
import sysconfig


def site_dir(prefix):
    prefix = os.path.realpath(os.path.expanduser(prefix))
    searched = list(site.getsitepackages()) + [site.getusersitepackages()]
    under = [c for c in searched if os.path.realpath(c).startswith(prefix + os.sep)]
    if under:
        # /usr holds /usr/local/lib/... too: the one right under the prefix is its own.
        return min(under, key=lambda c: len(os.path.relpath(os.path.realpath(c), prefix)
                                            .split(os.sep)))
    return sysconfig.get_path("platlib", "posix_prefix",
                              vars={"platbase": prefix, "base": prefix})


if __name__ == "__main__":
    print(site_dir(sys.argv[1]))
