"""Every bad argument is an exception naming the argument and the value; nothing aborts."""
import re

import numpy as np
import pytest

import ravlek

X = np.array([[0, 0], [0, 1], [5, 5], [5, 6]], dtype=np.float32)

BAD_PARAMETERS = [
    (dict(n_clusters=0), ValueError, "expected a whole number from 1 to 4294967295, found 0: n_clusters"),
    (dict(n_clusters=2.5), TypeError, "found 2.5: n_clusters"),
    (dict(variant="F"), ValueError, "expected one of A, B, C, D, E, found 'F': variant"),
    (dict(init="random"), ValueError, "expected k-means++ or first, found 'random': init"),
    (dict(n_init=0), ValueError, "found 0: n_init"),
    (dict(init="first", n_init=3), ValueError, "found 3: n_init"),
    (dict(random_state=-1), ValueError, "found -1: random_state"),
    (dict(max_iter=0), ValueError, "found 0: max_iter"),
    (dict(n_threads=0), ValueError, "found 0: n_threads"),
]


@pytest.mark.parametrize("parameters,kind,message", BAD_PARAMETERS)
def test_a_bad_parameter_fails_the_fit_naming_it(parameters, kind, message):
    with pytest.raises(kind, match=re.escape(message) + "$"):
        ravlek.UKMeans(**parameters).fit(X)


BAD_DATA = [
    (dict(X=np.array([["a", "b"]])), TypeError, "expected an array of numbers, found dtype <U1: X"),
    (dict(X=np.array([[0, np.nan]])), ValueError, "expected a finite number, found nan: X: row 0, column 1"),
    (dict(X=np.array([[0, 1], [np.inf, 1]])), ValueError, "found inf: X: row 1, column 0"),
    (dict(X=np.array([[1e39, 0]])), ValueError, "within the range of a 32-bit float, found 1e+39: X: row 0, column 0"),
    (dict(X=np.zeros(4)), ValueError, "expected a 2-D array (samples x coordinates), found a 1-D array: X"),
    (dict(X=np.zeros((2, 2, 2))), ValueError, "found a 3-D array: X"),
    (dict(X=np.zeros((0, 2))), ValueError, "expected at least one sample, found 0 rows: X"),
    (dict(X=X, objects=[0, 1]), ValueError, "expected one object per row of X (4), found shape (2,): objects"),
    (dict(X=X, sample_weight=[1, -1, 1, 1]), ValueError, "expected a finite weight of at least 0, found -1: sample_weight: row 1"),
    (dict(X=X, sample_weight=[1, 1, np.nan, 1]), ValueError, "found nan: sample_weight: row 2"),
    (dict(X=X, sample_weight=[1, 1]), ValueError, "expected one weight per row (4), found shape (2,): sample_weight"),
    (dict(X=X, objects=[0, 0, 1, 1], object_weight=[1]), ValueError, "expected 2 weights, one per object, found 1: object_weight"),
]


@pytest.mark.parametrize("arguments,kind,message", BAD_DATA)
def test_bad_data_fails_the_fit_naming_the_argument_and_the_value(arguments, kind, message):
    with pytest.raises(kind, match=re.escape(message) + "$"):
        ravlek.UKMeans(2).fit(**arguments)


def test_more_clusters_than_distinct_objects_warns_and_lowers_k():
    with pytest.warns(UserWarning, match="^n_clusters is 9 but the data has 2 distinct first "
                                         "samples: the fit used K = 2$"):
        model = ravlek.UKMeans(9, init="first").fit(X[[0, 0, 2, 2]])
    assert model.n_clusters_used_ == 2 and model.cluster_centers_.shape == (2, 2)


def test_predict_before_fit_and_with_other_coordinates():
    try:
        from sklearn.exceptions import NotFittedError
        assert ravlek.NotFittedError is NotFittedError
    except ImportError:
        NotFittedError = ravlek.NotFittedError
    with pytest.raises(NotFittedError, match="call fit before predict"):
        ravlek.UKMeans(2).predict(X)
    model = ravlek.UKMeans(2).fit(X)
    with pytest.raises(ValueError, match="^expected 2 coordinates, as fit had, found 3: X$"):
        model.predict(np.zeros((1, 3)))


def test_an_engine_failure_is_raised_with_its_message(tmp_path):
    bad = tmp_path / "bad.data"
    bad.write_text("2 2\n0 1 1\n0 1 x 1\n")
    with pytest.raises(ValueError, match="^text where a number belongs: expected a number for the "
                                         "coordinate, found 'x': .*bad.data: object 0, line 3$"):
        ravlek.read_dataset(bad)
    huge = np.full((2, 2), 3e38, dtype=np.float32)
    with pytest.raises(ValueError, match="^the mean is not finite: .*: cluster 0, pass 1$"):
        ravlek.UKMeans(1).fit(huge)
    with pytest.raises(OSError, match="cannot open: .*: .*missing.data$"):
        ravlek.read_dataset(tmp_path / "missing.data")
    with pytest.raises(OSError, match="is a directory|directory"):
        ravlek.write_dataset(tmp_path, X)
