import os
import pathlib
import subprocess

import numpy as np
import pytest

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"


def program(name):
    """A program of the build the tests run in."""
    built = os.environ.get("RAVLEK_PROGRAMS")
    if not built:
        pytest.skip("RAVLEK_PROGRAMS does not name the build's programs")
    folder = "verifier" if name == "kestrum" else "single"
    return str(pathlib.Path(built) / folder / name)


def run(name, *arguments, cwd):
    done = subprocess.run([program(name), *map(str, arguments)], cwd=cwd, capture_output=True,
                          text=True)
    assert done.returncode == 0, done.stderr
    return done


def uneven_samples(objects=240, dimension=3, seed=7):
    """Objects of 1 to 6 samples around a few centres, with uneven sample weights: rows
    grouped by object, as a dataset file lists them."""
    rng = np.random.default_rng(seed)
    centres = rng.normal(scale=4.0, size=(5, dimension))
    counts = rng.integers(1, 7, size=objects)
    objects_of_rows = np.repeat(np.arange(objects), counts)
    X = (centres[objects_of_rows % 5] + rng.normal(size=(len(objects_of_rows), dimension)))
    weights = rng.uniform(0.05, 1.0, size=len(objects_of_rows))
    return X.astype(np.float32), objects_of_rows, weights
