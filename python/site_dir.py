"""Prints the directory under PREFIX where this interpreter looks for packages."""
import os
import site
import sys
import sysconfig


def site_dir(prefix):
    prefix = os.path.realpath(os.path.expanduser(prefix))
    searched = list(site.getsitepackages()) + [site.getusersitepackages()]
    for candidate in searched:
        if os.path.realpath(candidate).startswith(prefix + os.sep):
            return candidate
    return sysconfig.get_path("platlib", "posix_prefix",
                              vars={"platbase": prefix, "base": prefix})


if __name__ == "__main__":
    print(site_dir(sys.argv[1]))
