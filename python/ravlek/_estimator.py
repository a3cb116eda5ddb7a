"""UKMeans: the engine's run as an estimator with scikit-learn's conventions."""

import warnings

from . import _engine
from ._arrays import _fail, check_whole_number, engine_arrays

try:
    from sklearn.exceptions import NotFittedError
except ImportError:  # scikit-learn is not needed; its exception is used where it is there
    class NotFittedError(ValueError, AttributeError):
        """An estimator used before it was fitted."""

# (letter, program, label) of every run variant the engine was built with.
VARIANTS = tuple(_engine.variants())
_LETTERS = tuple(letter for letter, _, _ in VARIANTS)
_SEEDINGS = {"k-means++": True, "kmeans++": True, "first": False}


class UKMeans:
    """UK-means clustering of uncertain objects, as the suite's programs run it.

    Parameters
    ----------
    n_clusters : int, the number of clusters K; lowered, with a warning, when the data has
        fewer distinct first samples of objects.
    variant : "A" (sample level), "B" (object level), "C" (pruned, expected distance),
        "D" (expected points, the default) or any other letter of VARIANTS.
    init : "k-means++" (or "kmeans++") or "first" (the first samples of the first objects,
        duplicates skipped, as the programs' default).
    n_init : runs from the seeds random_state, random_state + 1, ..., of which the one of
        lowest total cost is kept; with init="first" every run would be the same: only 1.
    random_state : the k-means++ seed, a whole number (None: 0); a seed gives the same
        centroids on every machine. Unused by init="first".
    max_iter : the most passes (None: until no centroid moves).
    n_threads : threads of the engine (None: as many as the work needs); the results are
        the same for any number.

    Attributes after fit: labels_ (per object), sample_labels_ (per row of X), cluster_centers_
    (float32, as the engine holds them), cluster_costs_, inertia_ (the total cost), n_iter_
    (passes), n_clusters_used_, n_features_in_, and for variant C pruned_ (distance
    computations the bounds skipped).
    """

    def __init__(self, n_clusters=8, variant="D", init="k-means++", n_init=1, random_state=None,
                 max_iter=None, n_threads=None):
        self.n_clusters = n_clusters
        self.variant = variant
        self.init = init
        self.n_init = n_init
        self.random_state = random_state
        self.max_iter = max_iter
        self.n_threads = n_threads

    # scikit-learn's parameter protocol, so that clone, Pipeline and the searches work.
    _PARAMETERS = ("n_clusters", "variant", "init", "n_init", "random_state", "max_iter",
                   "n_threads")

    def get_params(self, deep=True):
        return {name: getattr(self, name) for name in self._PARAMETERS}

    def set_params(self, **params):
        for name, value in params.items():
            if name not in self._PARAMETERS:
                raise ValueError("expected one of %s, found %r: set_params"
                                 % (", ".join(self._PARAMETERS), name))
            setattr(self, name, value)
        return self

    def __repr__(self):
        defaults = UKMeans()
        changed = ["%s=%r" % (name, getattr(self, name)) for name in self._PARAMETERS
                   if getattr(self, name) != getattr(defaults, name)]
        return "UKMeans(%s)" % ", ".join(changed)

    def _settings(self):
        """Every parameter checked, as the engine takes them."""
        k = check_whole_number(self.n_clusters, "n_clusters", 1, 2**32 - 1)
        if not isinstance(self.variant, str) or self.variant not in _LETTERS:
            _fail("one of %s" % ", ".join(_LETTERS), repr(self.variant), "variant")
        if not isinstance(self.init, str) or self.init not in _SEEDINGS:
            _fail("k-means++ or first", repr(self.init), "init")
        restarts = check_whole_number(self.n_init, "n_init", 1, 2**32 - 1)
        k_means_plus_plus = _SEEDINGS[self.init]
        if restarts > 1 and not k_means_plus_plus:
            _fail("n_init 1 with init='first', where every run is the same", restarts, "n_init")
        seed = check_whole_number(self.random_state, "random_state", 0, 2**64 - 1,
                                  allow_none=True)
        passes = check_whole_number(self.max_iter, "max_iter", 1, 2**32 - 1, allow_none=True)
        threads = check_whole_number(self.n_threads, "n_threads", 1, 2**32 - 1, allow_none=True)
        return dict(variant=self.variant, clusterCount=k, kMeansPlusPlus=k_means_plus_plus,
                    seed=seed or 0, restarts=restarts, maxPasses=passes or 0,
                    threads=threads or 0)

    def fit(self, X, y=None, *, objects=None, sample_weight=None, object_weight=None):
        """Clusters the objects of X (samples x coordinates, float32 taken as it is; or a
        list of per-object arrays). y is ignored, as scikit-learn's clusterings ignore it
        (a Pipeline hands it on). objects gives each row's object (equal values form one
        object, numbered in the order of their first rows); without it each row is an
        object of one sample. sample_weight is each row's probability (default 1 / its
        object's sample count), object_weight each object's (default 1)."""
        settings = self._settings()
        arrays = engine_arrays(X, objects, sample_weight, object_weight)
        s = settings
        fitted = _engine.fit(*arrays, s["variant"], s["clusterCount"], s["kMeansPlusPlus"],
                             s["seed"], s["restarts"], s["maxPasses"], s["threads"])
        self._fitted_variant, self._fitted_threads = s["variant"], s["threads"]
        self._take(fitted, arrays[0].shape[1])
        return self

    def _take(self, fitted, dimension):
        self.cluster_centers_ = fitted["cluster_centers"]
        self.cluster_costs_ = fitted["cluster_costs"]
        self.inertia_ = fitted["total_cost"]
        self.labels_ = fitted["labels"]
        self.sample_labels_ = fitted["sample_labels"]
        self.n_iter_ = fitted["passes"]
        self.n_clusters_used_ = len(self.cluster_costs_)
        self.n_features_in_ = dimension
        if fitted["prune_count"] is not None:
            self.pruned_ = fitted["prune_count"]
        elif hasattr(self, "pruned_"):
            del self.pruned_
        self._warn(fitted)

    def _warn(self, fitted):
        if self.n_clusters_used_ < fitted["requested_k"]:
            warnings.warn("n_clusters is %d but the data has %d distinct first samples: the "
                          "fit used K = %d" % (fitted["requested_k"], self.n_clusters_used_,
                                               self.n_clusters_used_), stacklevel=4)
        if fitted["stopped_on_cycle"]:
            warnings.warn("centroids cycle, the run stopped after pass %d" % fitted["passes"],
                          stacklevel=4)
        if fitted["stopped_at_pass_limit"]:
            warnings.warn("pass limit reached, the run stopped after pass %d"
                          % fitted["passes"], stacklevel=4)

    def fit_predict(self, X, y=None, *, objects=None, sample_weight=None, object_weight=None):
        """fit, then labels_: each object's cluster."""
        return self.fit(X, objects=objects, sample_weight=sample_weight,
                        object_weight=object_weight).labels_

    def predict(self, X, *, objects=None, sample_weight=None, object_weight=None):
        """Each object's nearest cluster by the fitted variant's rule (for variant A each
        sample's, and the object's cluster that holds most of its probability), the
        centroids held still. The arguments are those of fit."""
        if not hasattr(self, "cluster_centers_"):
            raise NotFittedError("expected a fitted UKMeans: call fit before predict: UKMeans")
        arrays = engine_arrays(X, objects, sample_weight, object_weight)
        if arrays[0].shape[1] != self.n_features_in_:
            _fail("%d coordinates, as fit had" % self.n_features_in_,
                  arrays[0].shape[1], "X")
        found = _engine.predict(*arrays, self._fitted_variant, self.cluster_centers_,
                                self._fitted_threads)
        return found["labels"]
