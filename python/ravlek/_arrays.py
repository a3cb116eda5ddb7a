"""The arrays the engine takes, checked in one place, and the suite's files as arrays."""

import collections
import numbers
import os

import numpy as np

from . import _engine

Dataset = collections.namedtuple("Dataset", ["X", "objects", "sample_weight", "object_weight"])
Dataset.__doc__ = """A dataset file's samples: X (samples x dimension, float32), objects (each
sample's object, numbered from 0 in file order), sample_weight (each sample's probability)
and object_weight (each object's probability)."""


def _fail(expected, found, argument, kind=ValueError):
    raise kind("expected %s, found %s: %s" % (expected, found, argument))


def samples_of(X):
    """X as the engine reads it: 2-D, float32 or float64, C order; a copy only when it is
    not so already. A list of per-object arrays gives its rows and their objects."""
    if isinstance(X, (list, tuple)) and X and all(np.ndim(part) == 2 for part in X):
        parts = [samples_of(part)[0] for part in X]
        widths = {part.shape[1] for part in parts}
        if len(widths) != 1:
            _fail("per-object arrays of one width", "widths %s" % sorted(widths), "X")
        dtype = np.float32 if all(p.dtype == np.float32 for p in parts) else np.float64
        objects = np.repeat(np.arange(len(parts), dtype=np.int64), [len(p) for p in parts])
        return np.ascontiguousarray(np.concatenate(parts).astype(dtype, copy=False)), objects
    try:
        array = np.asarray(X)
    except (TypeError, ValueError) as error:
        _fail("an array of numbers", "%s (%s)" % (type(X).__name__, error), "X", TypeError)
    if array.dtype.kind not in "biuf":
        _fail("an array of numbers", "dtype %s" % array.dtype, "X", TypeError)
    if array.ndim != 2:
        _fail("a 2-D array (samples x coordinates)", "a %d-D array" % array.ndim, "X")
    if array.dtype not in (np.float32, np.float64):
        array = array.astype(np.float64)
    return np.ascontiguousarray(array), None


def objects_of(objects, rows):
    """Each row's object as int64; values of another kind are numbered in the order of
    their first rows, which groups them the same way."""
    if objects is None:
        return None
    array = np.asarray(objects)
    if array.ndim != 1 or len(array) != rows:
        _fail("one object per row of X (%d)" % rows, "shape %s" % (array.shape,), "objects")
    if array.dtype.kind in "ib" or (array.dtype.kind == "u" and array.dtype.itemsize < 8):
        return np.ascontiguousarray(array, dtype=np.int64)
    try:
        _, codes = np.unique(array, return_inverse=True)
    except TypeError as error:
        _fail("object ids that compare", str(error), "objects", TypeError)
    return np.ascontiguousarray(codes, dtype=np.int64)


def weights_of(weights, count, argument, per):
    if weights is None:
        return None
    try:
        array = np.asarray(weights, dtype=np.float64)
    except (TypeError, ValueError) as error:
        _fail("numbers", str(error), argument, TypeError)
    if array.ndim != 1 or (count is not None and len(array) != count):
        _fail("one weight per %s (%s)" % (per, count), "shape %s" % (array.shape,), argument)
    return np.ascontiguousarray(array)


def engine_arrays(X, objects=None, sample_weight=None, object_weight=None):
    """The four arrays of samples the engine takes; every check of their shapes and kinds."""
    X, parts = samples_of(X)
    if parts is not None:
        if objects is not None:
            _fail("no objects with a list of per-object arrays", "both", "objects")
        objects = parts
    rows = X.shape[0]
    return (X, objects_of(objects, rows), weights_of(sample_weight, rows, "sample_weight", "row"),
            weights_of(object_weight, None, "object_weight", "object"))


def _path(path, argument="path"):
    if not isinstance(path, (str, os.PathLike)):
        _fail("a file name", type(path).__name__, argument, TypeError)
    return os.fspath(path)


def read_dataset(path):
    """The samples of a dataset file in the suite's format, checked as the programs check
    it: a Dataset (X, objects, sample_weight, object_weight)."""
    read = _engine.read_dataset(_path(path))
    return Dataset(read["X"], read["objects"], read["sample_weight"], read["object_weight"])


def write_dataset(path, X, objects=None, sample_weight=None, object_weight=None):
    """Writes samples as a dataset file in the suite's format, whole or not at all: objects
    numbered 0, 1, 2, ... in the order of their first rows, samples 0, 1, 2, ... object by
    object; without sample_weight each sample weighs 1 / its object's sample count, without
    object_weight each object 1."""
    _engine.write_dataset(_path(path), *engine_arrays(X, objects, sample_weight, object_weight))


def read_result(path):
    """A result file of the suite's programs as a dict of arrays: per sample X, objects,
    sample_weight, sample_ids and sample_labels (its cluster, -1 for none); per object
    object_weight, object_ids and labels (the cluster holding most of its probability, as
    the programs' --labels table); per cluster cluster_centers and cluster_costs; and
    total_cost. Numbers have the six significant digits of the file."""
    return _engine.read_result(_path(path))


def _codes(labels, argument):
    array = np.asarray(labels)
    if array.ndim != 1:
        _fail("one label per object", "shape %s" % (array.shape,), argument)
    try:
        _, codes = np.unique(array, return_inverse=True)
    except TypeError as error:
        _fail("labels that compare", str(error), argument, TypeError)
    return np.ascontiguousarray(codes, dtype=np.int64)


def measures(labels_true, labels_pred, sample_weight=None):
    """How closely labels_pred recovers labels_true (one label per object, of any kind),
    as kestrum --measures scores a clustering: a dict of best_match (the weight in the
    clusters matched one to one to the true ones, by the matching that holds the most,
    over the whole weight), ari (adjusted Rand index) and nmi (mutual information over the
    arithmetic mean of the entropies). sample_weight weighs each object in best_match
    (default 1); ari and nmi count objects."""
    true_codes = _codes(labels_true, "labels_true")
    pred_codes = _codes(labels_pred, "labels_pred")
    if len(true_codes) != len(pred_codes):
        _fail("as many labels as labels_true (%d)" % len(true_codes), len(pred_codes),
              "labels_pred")
    weights = weights_of(sample_weight, len(true_codes), "sample_weight", "object")
    if weights is not None and not np.all(np.isfinite(weights) & (weights >= 0)):
        bad = weights[~(np.isfinite(weights) & (weights >= 0))][0]
        _fail("finite weights of at least 0", bad, "sample_weight")
    return _engine.measures(true_codes, pred_codes, weights)


def check_whole_number(value, argument, low, high=None, allow_none=False):
    """The one check of an integer parameter."""
    if value is None and allow_none:
        return None
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        _fail("a whole number", repr(value), argument, TypeError)
    value = int(value)
    if value < low or (high is not None and value > high):
        span = "from %d to %d" % (low, high) if high is not None else "of at least %d" % low
        _fail("a whole number %s" % span, value, argument)
    return value
