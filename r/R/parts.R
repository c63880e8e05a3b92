# kernel_mode(workers = N): kernestim in parts (the companion library's
# candidates, their densities, its choice). The candidates are the values
# kernestim's bounded search cannot rule out, found by one library call (in
# a child process for a large sample, see interruptible()); their densities,
# most of the work on flat samples, are shared by N forked
# processes, each computing a block of them in slices; the choice is
# kernestim's, so the result is the single call's to the last bit. Without
# fork() the densities are computed here, in slices between which R takes a
# user interrupt.

# (bandwidth, mode) as kernestim writes them, for a sample without NA.
kernel_in_parts <- function(values, bandwidth, workers) {
    n <- length(values)
    if (bandwidth == 0) bandwidth <- .C(C_valdor_bandwidth, values, n, h = 0, NAOK = TRUE)$h
    indices <- as.integer(interruptible(function() as.double(candidates_of(values, bandwidth)), n))
    blocks <- min(workers, length(indices))
    densities <- if (blocks > 1L && .Platform$OS.type == "unix") {
        # Contiguous blocks of nearly equal length, in index order.
        block_of <- sort(rep_len(seq_len(blocks), length(indices)))
        unlist(in_children(lapply(split(indices, block_of), function(block) {
            force(block)
            function() candidate_densities(values, bandwidth, block)
        })), use.names = FALSE)
    } else {
        candidate_densities(values, bandwidth, indices)
    }
    index <- .C(C_valdor_pick, indices, densities, length(indices), index = 0L, NAOK = TRUE)$index
    c(bandwidth, values[[index + 1L]])
}

# The 0-based indices of kernestim's candidates.
candidates_of <- function(values, bandwidth) {
    r <- .C(C_valdor_candidates, values, length(values), bandwidth, indices = integer(length(values)),
            found = 0L, NAOK = TRUE)
    r$indices[seq_len(r$found)]
}

# The library's kernel density at values[indices + 1], in slices between
# which R takes a user interrupt.
candidate_densities <- function(values, bandwidth, indices) {
    .C(C_valdor_candidate_densities, values, length(values), bandwidth, indices, length(indices),
       densities = double(length(indices)), NAOK = TRUE)$densities
}

# workers: a whole number of processes, at least 1.
as_workers <- function(workers, call) {
    if (!is.numeric(workers) || length(workers) != 1L || is.na(workers) || workers < 1 ||
        workers != floor(workers) || workers > .Machine$integer.max) {
        input_error("'workers' must be a whole number of processes, at least 1", call)
    }
    as.integer(workers)
}
