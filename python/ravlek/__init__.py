"""Clustering uncertain data with the ravlek suite's engine, on numpy arrays.

An uncertain object is a set of weighted samples. `UKMeans` groups the objects of an array
of samples into clusters with one of the suite's UK-means variants, and gives the same
labels, centroids and costs as the suite's programs give for the same dataset file.
"""

from ._arrays import measures, read_dataset, read_result, write_dataset
from ._estimator import NotFittedError, UKMeans, VARIANTS

__all__ = ["UKMeans", "NotFittedError", "VARIANTS", "read_dataset", "write_dataset",
           "read_result", "measures"]
