"""The suite's files as arrays, and kestrum's measures."""
import numpy as np
import pytest

import ravlek
from conftest import EXAMPLES, run, uneven_samples


def test_a_written_dataset_reads_back_the_same(tmp_path):
    X, objects, weights = uneven_samples()
    path = tmp_path / "d.data"
    ravlek.write_dataset(path, X, objects * 3, weights, object_weight=np.linspace(0.5, 2, 240))
    read = ravlek.read_dataset(path)
    assert read.X.tobytes() == X.tobytes()
    assert read.objects.tolist() == objects.tolist()
    assert read.sample_weight.tolist() == weights.tolist()
    assert read.object_weight.tolist() == np.linspace(0.5, 2, 240).tolist()
    # Without weights: each sample 1 / its object's sample count, each object 1.
    ravlek.write_dataset(path, X[:3], [4, 4, 9])
    read = ravlek.read_dataset(path)
    assert read.sample_weight.tolist() == [0.5, 0.5, 1.0]
    assert read.object_weight.tolist() == [1.0, 1.0]


def test_a_result_file_reads_as_the_fit_that_wrote_it(tmp_path):
    run("ravlek-c", "-k", 2, EXAMPLES / "demo.data", "-o", tmp_path / "r.ret", cwd=tmp_path)
    result = ravlek.read_result(tmp_path / "r.ret")
    data = ravlek.read_dataset(EXAMPLES / "demo.data")
    model = ravlek.UKMeans(2, variant="C", init="first").fit(
        data.X, objects=data.objects, sample_weight=data.sample_weight)
    assert result["labels"].tolist() == model.labels_.tolist()
    assert result["sample_labels"].tolist() == model.sample_labels_.tolist()
    assert result["objects"].tolist() == data.objects.tolist()
    np.testing.assert_allclose(result["cluster_centers"], model.cluster_centers_, rtol=1e-5)
    np.testing.assert_allclose(result["total_cost"], model.inertia_, rtol=1e-5)


def test_measures_are_kestrums(tmp_path):
    for name in ("demo.real", "demo.rand"):
        run("ravlek-a", "-k", 2, EXAMPLES / name, "-o", tmp_path / (name + ".ret"), cwd=tmp_path)
    run("ravlek", "-k", 2, EXAMPLES / "demo.data", "-o", tmp_path / "t.ret", cwd=tmp_path)
    printed = run("kestrum", "--measures", "t.ret", "demo.real.ret", "demo.rand.ret",
                  cwd=tmp_path).stdout
    real = ravlek.read_result(tmp_path / "demo.real.ret")
    test = ravlek.read_result(tmp_path / "t.ret")
    mass = np.bincount(test["objects"], weights=test["sample_weight"])
    found = ravlek.measures(real["labels"], test["labels"], sample_weight=mass)
    for name, key in [("best-match", "best_match"), ("ari", "ari"), ("nmi", "nmi")]:
        assert "test-%s:%g\n" % (name, found[key]) in printed


def test_measures_agree_with_scikit_learn_on_labels_of_any_kind():
    metrics = pytest.importorskip("sklearn.metrics")
    rng = np.random.default_rng(4)
    truth = rng.integers(0, 4, size=200)
    guess = np.where(rng.random(200) < 0.7, truth, rng.integers(0, 5, size=200))
    found = ravlek.measures(np.array(["abcd"[t] for t in truth]), guess * 10)
    assert found["ari"] == pytest.approx(metrics.adjusted_rand_score(truth, guess), abs=1e-12)
    assert found["nmi"] == pytest.approx(
        metrics.normalized_mutual_info_score(truth, guess), abs=1e-12)
    table = np.zeros((4, 5))
    np.add.at(table, (truth, guess), 1)
    from scipy.optimize import linear_sum_assignment
    rows, columns = linear_sum_assignment(table, maximize=True)
    assert found["best_match"] == pytest.approx(table[rows, columns].sum() / 200, abs=1e-12)
    # Weights change only the best match; scaling them changes nothing.
    weights = rng.uniform(0, 3, size=200)
    assert ravlek.measures(truth, guess, weights) == pytest.approx(
        ravlek.measures(truth, guess, weights * 8))
    with pytest.raises(ValueError, match="found -1.0: sample_weight$"):
        ravlek.measures([0, 1], [0, 1], [1, -1])
