"""The estimator in scikit-learn's manner: parameters, clone, pipelines, predict."""
import numpy as np
import pytest

import ravlek
from conftest import uneven_samples

sklearn = pytest.importorskip("sklearn")
from sklearn.base import clone  # noqa: E402
from sklearn.pipeline import make_pipeline  # noqa: E402
from sklearn.preprocessing import StandardScaler  # noqa: E402


def test_clone_keeps_the_parameters_and_gives_an_unfitted_copy():
    model = ravlek.UKMeans(5, variant="C", init="first", max_iter=9, n_threads=2)
    X, objects, weights = uneven_samples()
    model.fit(X, objects=objects, sample_weight=weights)
    copy = clone(model)
    assert copy.get_params() == model.get_params()
    assert not hasattr(copy, "labels_")
    assert copy.fit(X, objects=objects, sample_weight=weights).labels_.tolist() == model.labels_.tolist()
    assert model.set_params(n_clusters=3, variant="A") is model
    assert (model.n_clusters, model.variant) == (3, "A")
    with pytest.raises(ValueError, match="found 'k': set_params"):
        model.set_params(k=3)


def test_a_pipeline_fits_the_scaled_samples():
    X, objects, _ = uneven_samples()
    pipeline = make_pipeline(StandardScaler(), ravlek.UKMeans(4, random_state=2))
    labels = pipeline.fit_predict(X, ukmeans__objects=objects)
    scaled = StandardScaler().fit_transform(X)
    direct = ravlek.UKMeans(4, random_state=2).fit(scaled, objects=objects)
    assert labels.tolist() == direct.labels_.tolist()
    assert pipeline.predict(X, objects=objects).tolist() == labels.tolist()


@pytest.mark.parametrize("letter", [letter for letter, _, _ in ravlek.VARIANTS])
def test_predict_on_the_fitted_objects_gives_their_labels(letter):
    X, objects, weights = uneven_samples(objects=400, seed=5)
    model = ravlek.UKMeans(5, variant=letter, random_state=1).fit(X, objects=objects)
    assert model.predict(X, objects=objects).tolist() == model.labels_.tolist()
    # New objects: each goes to a cluster; one far out goes to the nearest centroid.
    far = model.cluster_centers_[2:3] + np.float32(1e-3)
    assert model.predict(far)[0] == 2


def test_a_list_of_object_arrays_is_the_rows_with_their_objects():
    X, objects, _ = uneven_samples()
    parts = np.split(X, np.flatnonzero(np.diff(objects)) + 1)
    by_list = ravlek.UKMeans(6).fit(parts)
    by_ids = ravlek.UKMeans(6).fit(X, objects=objects)
    assert by_list.labels_.tolist() == by_ids.labels_.tolist()
    assert len(by_list.labels_) == len(parts)


def test_rows_without_objects_are_objects_of_one_sample():
    X = np.array([[0, 0], [0, 1], [10, 10], [10, 11]], dtype=np.float32)
    model = ravlek.UKMeans(2, init="first").fit(X)
    assert model.labels_.tolist() == [0, 0, 1, 1]
    assert model.cluster_centers_.tolist() == [[0, 0.5], [10, 10.5]]
    assert model.inertia_ == 1.0


def test_strings_name_objects_in_the_order_of_their_first_rows():
    X = np.array([[5, 5], [0, 0], [5, 6], [0, 1]], dtype=np.float32)
    model = ravlek.UKMeans(2, init="first").fit(X, objects=["b", "a", "b", "a"])
    # Object "b" comes first, so it gives the first seed.
    assert model.labels_.tolist() == [0, 1]
    assert model.sample_labels_.tolist() == [0, 1, 0, 1]
