"""Fitting the arrays of a dataset gives what the program writes for that dataset."""
import csv
import json
import threading
import time
import warnings

import numpy as np
import pytest

import ravlek
from conftest import EXAMPLES, run, uneven_samples

PROGRAMS = {letter: program for letter, program, _ in ravlek.VARIANTS}
SEEDINGS = {
    "first": ([], dict(init="first")),
    "k-means++": (["--init", "kmeans++", "--seed", "11", "--restarts", "3"],
                  dict(init="k-means++", random_state=11, n_init=3)),
}


@pytest.fixture(scope="module")
def uneven_dataset(tmp_path_factory):
    path = tmp_path_factory.mktemp("data") / "uneven.data"
    ravlek.write_dataset(path, *uneven_samples())
    return path


def program_run(letter, dataset, k, options, folder):
    done = run(PROGRAMS[letter], "-k", k, *options, dataset, "-o", folder / "r.ret",
               "--labels", folder / "labels.csv", "--centroids", folder / "centroids.csv",
               "--summary", folder / "summary.json", cwd=folder)
    with open(folder / "labels.csv") as f:
        labels = [int(row["cluster"]) for row in csv.DictReader(f)]
    with open(folder / "centroids.csv") as f:
        rows = list(csv.reader(f))[1:]
    with open(folder / "summary.json") as f:
        summary = json.load(f)
    return dict(stdout=done.stdout, labels=labels, summary=summary,
                costs=[float(row[1]) for row in rows],
                centroids=np.array([[np.float32(x) for x in row[2:]] for row in rows]),
                result=ravlek.read_result(folder / "r.ret"))


@pytest.mark.parametrize("letter", sorted(PROGRAMS))
@pytest.mark.parametrize("seeding", sorted(SEEDINGS))
@pytest.mark.parametrize("dataset,k", [(EXAMPLES / "demo.data", 2), ("uneven", 6)])
def test_fit_gives_the_programs_labels_centroids_and_costs(letter, seeding, dataset, k,
                                                            uneven_dataset, tmp_path):
    dataset = uneven_dataset if dataset == "uneven" else dataset
    options, parameters = SEEDINGS[seeding]
    expected = program_run(letter, dataset, k, options, tmp_path)

    data = ravlek.read_dataset(dataset)
    model = ravlek.UKMeans(k, variant=letter, **parameters).fit(
        data.X, objects=data.objects, sample_weight=data.sample_weight,
        object_weight=data.object_weight)

    assert model.labels_.tolist() == expected["labels"]
    assert model.cluster_centers_.dtype == np.float32
    assert model.cluster_centers_.tobytes() == expected["centroids"].astype(np.float32).tobytes()
    assert model.cluster_costs_.tolist() == expected["costs"]
    assert model.inertia_ == expected["summary"]["total_cost"]
    assert model.n_iter_ == expected["summary"]["passes"]
    assert model.n_clusters_used_ == expected["summary"]["k_used"]
    assert model.sample_labels_.tolist() == expected["result"]["sample_labels"].tolist()
    if letter == "C":
        assert "prun:%d\n" % model.pruned_ in expected["stdout"]
    else:
        assert not hasattr(model, "pruned_")


def test_rows_in_any_order_and_float64_give_the_same_fit():
    X, objects, weights = uneven_samples()
    grouped = ravlek.UKMeans(6, init="first").fit(X, objects=objects, sample_weight=weights)
    # Round robin: every object's first row, then every second row, and so on: the objects
    # come first in the same order and keep the order of their rows, which no longer stand
    # together.
    first_row = np.searchsorted(objects, objects)
    rows = np.lexsort((objects, np.arange(len(objects)) - first_row))
    interleaved = ravlek.UKMeans(6, init="first").fit(
        X[rows].astype(np.float64), objects=objects[rows] * 7 - 3, sample_weight=weights[rows])

    assert interleaved.labels_.tolist() == grouped.labels_.tolist()
    assert interleaved.cluster_centers_.tobytes() == grouped.cluster_centers_.tobytes()
    assert interleaved.inertia_ == grouped.inertia_
    assert interleaved.sample_labels_.tolist() == grouped.sample_labels_[rows].tolist()


@pytest.mark.parametrize("letter", sorted(PROGRAMS))
def test_thread_counts_give_the_same_fit(letter):
    X, objects, _ = uneven_samples(objects=3000, seed=3)
    fits = [ravlek.UKMeans(7, variant=letter, random_state=5, n_threads=threads).fit(
        X, objects=objects) for threads in (1, 3, 8, None)]
    for other in fits[1:]:
        assert other.labels_.tolist() == fits[0].labels_.tolist()
        assert other.cluster_centers_.tobytes() == fits[0].cluster_centers_.tobytes()
        assert other.cluster_costs_.tobytes() == fits[0].cluster_costs_.tobytes()
        assert other.n_iter_ == fits[0].n_iter_


def test_other_python_threads_run_while_the_engine_fits():
    X, objects, _ = uneven_samples(objects=20000, seed=2)
    span = []

    def fit():
        start = time.perf_counter()
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")  # the pass limit's note
            ravlek.UKMeans(16, variant="E", max_iter=4, n_threads=1).fit(X, objects=objects)
        span.extend([start, time.perf_counter()])

    worker = threading.Thread(target=fit)
    ticks = []
    worker.start()
    while worker.is_alive():
        ticks.append(time.perf_counter())
    worker.join()
    start, end = span
    third = (end - start) / 3
    # Holding the interpreter for the whole run would leave no tick in its middle third.
    assert any(start + third < tick < end - third for tick in ticks)
