% QUENMIR_KKT  One Newton step's linear algebra for a rigid-body chain: the KKT system, its inertia and its backward error.
%
%   [dq, y, inertia, backwardError, report] = quenmir_kkt( ...
%       bodyCount, constraintCount, linkStride, contactStrength, contactWidth, ...
%       axisA, axisB, axisC, distalOffset, proximalOffset, ...
%       contactSiteA, contactSiteB, bodyPose, ...
%       restAngleA, restAngleB, restAngleC, anchorTarget, clampDirections, ...
%       lambda, kappa, tau, delta, rhs)
%   [...] = quenmir_kkt(<the same 23 inputs>, W)
%
%   Solves K [dq; y] = rhs for the chain's KKT matrix, N bodies,
%   nQ = 6N coordinates and nY = 3N + 6 hard constraints:
%
%       K = [W + tau D + tauJ J, G_h; G_h', -delta I],
%       W = kappa G_bend G_bend' + H,  H = quenmir_hessian(<18 inputs>, lambda, 1),
%
%   G_bend the bend columns of quenmir's gradient G (chain_columns(N).bend),
%   G_h = G(:, chain_columns(N).hard) in that order (the joint gaps of every
%   link ascending, the clamp's 6, the anchor's 3), D diagonal with 1 on the
%   rotation rows 6b+4 .. 6b+6 (1-based) of every body and 0 on the
%   translation rows, J the metric of the joints' relative rotations,
%   sum over links i of |w_{i+1} - w_i|^2 with w_b the rotation rows of
%   body b (1 on both bodies' rotation diagonals and -1 between them, per
%   link and axis; tauJ = 0 unless tau has two elements). J holds back a
%   bend at a joint but not a stretch of bodies turning together; the
%   elastic solver regularises with it by default. With the 24th input W
%   (the caller's own Lagrangian Hessian) W replaces kappa G_bend G_bend'
%   + H, and tau D + tauJ J is added to it; lambda and kappa are then
%   checked but not used. The module computes G and H itself, keeps no state
%   and never modifies its inputs.
%
%   Inputs 1 to 18 are quenmir's, with the same meaning, shapes and checks
%   (help quenmir). Then (real, full double unless said):
%     #   name     shape      meaning
%    18   lambda   6N+3       multipliers of all of quenmir's residuals, in
%                             their order (exactly 6N+3 elements)
%    19   kappa    scalar     bend stiffness, >= 0, finite
%    20   tau      scalar     regularisation of the rotations, >= 0, finite;
%                   or 1 x 2   [tau, tauJ]: tau D plus tauJ J, the joints'
%                             metric (below), both >= 0 and finite
%    21   delta    scalar     regularisation of the multipliers, >= 0, finite
%    22   rhs      9N+6 x k   right-hand sides, k >= 1 columns, natural order:
%                             coordinates first, then the hard multipliers
%    23   W        6N x 6N    optional: real sparse, symmetric (every stored
%                             entry's mirror stored with the same value), its
%                             entries only between bodies at most 3 apart
%
%   Outputs:
%     dq              6N x k, the coordinate part of the solutions
%     y               3N+6 x k, the multiplier part
%     inertia         1 x 3: [positive, negative, zero] eigenvalue counts of
%                     K, NaN NaN NaN when the band LU solved (inertia
%                     unknown; below). The solver's target is [6N, 3N+6, 0].
%     backwardError   1 x k: |K x - b|_inf / (|K|_inf |x|_inf + |b|_inf) of
%                     each solution returned (after refinement when it ran)
%     report          struct: fallback (logical: the band LU solved),
%                     minPivot (smallest |eigenvalue| of a pivot, of S K S
%                     when K was equilibrated, or smallest |U(j,j)| for the
%                     band LU), maxGrowth (largest |L|, of S K S likewise;
%                     for the band LU largest |U| over largest |K|), refined
%                     (logical: refinement improved some column), merges
%                     (blocks merged by the monitor in the factorisation
%                     that solved), normK (|K|_inf)
%
%   How it solves: K is assembled straight into band storage in the
%   interleaved order (body by body: body b's 6 coordinates, then the
%   multipliers of the constraints it owns: the anchor's 3 for body 0, link
%   b's 3 joint gaps, the clamp's 6 for body N-1; half-bandwidth 35) and
%   factored P K P' = L B L' by blocks of whole bodies: bodies 1 and 2
%   (1-based) together, every other body alone, Bunch-Kaufman pivoting
%   inside each block, so the band keeps its shape.
%
%   What it guarantees:
%     - a monitor checks every block: when an entry of L exceeds 1e6 or a
%       zero pivot meets a nonzero column, the block is merged with the next
%       one and factored again (up to 4 bodies per block, 64 merges); past
%       that K, equilibrated by powers of 2 (S K S, same inertia), is
%       factored again by blocks in storage taken for it, merged up to 32
%       bodies each (a block that reaches the chain's last body is
%       Bunch-Kaufman on all that is left and is taken whatever its L), the
%       inertia counted as before with zero pivots judged against
%       |S K S|_inf: a user's W whose bodies' own blocks are singular
%       (entries only between bodies 3 apart, say), or a W 1e7 times
%       stiffer than the constraints' unit gradients, is solved so;
%     - only when that fails too does a band LU with partial pivoting solve,
%       the inertia reported unknown: K holds a NaN or an infinity, or more
%       than 32 bodies in a row cannot be pivoted apart (a bend stiffness
%       1e12 times the unit gradients along 40 bodies, say);
%     - the inertia is counted from the eigenvalues of the 1 x 1 and 2 x 2
%       pivots, those of magnitude at most 1e-13 |K|_inf counting as zero;
%       by Sylvester's law of inertia it is K's own when the factorisation
%       is backward stable, which the backward error reports;
%     - the backward error of every column is measured with K itself; a
%       column above 1e-15 (a tenth of the solver's 1e-14) gets one step
%       of iterative refinement, kept only when it lowers the backward
%       error;
%     - the same inputs give the same bits (fixed arithmetic order, no
%       threads).
%   Memory: about 4.2 kB per body of workspace (the gradient, W's band and
%   the factors: 0.42 GB at N = 1e5), taken for the call and given back,
%   plus 7.8 kB per body and 1.5 MB only when the monitor needs more than
%   its 4-body blocks.
%
%   Errors (identifier: message), every input checked before any work:
%     quenmir:argumentCount  quenmir_kkt takes 23 or 24 inputs (...) and
%                            returns up to 5 outputs, got ...
%     quenmir:badType    input P (name) must be a real double array, got CLASS
%                        (complex, sparse; W must be sparse)
%     quenmir:badCount, quenmir:tooShort   as quenmir_hessian for inputs 0..17
%     quenmir:badLength  input 18 (lambda) must hold 6*bodyCount+3 = Y doubles;
%                        input 19, 21 must be one double; input 20 one or two
%     quenmir:badValue   input 19..21 must be a finite number / at least 0
%     quenmir:badSize    input 22 (rhs) must have 9*bodyCount+6 = Y rows;
%                        input 23 (W) must be 6*bodyCount x 6*bodyCount
%     quenmir:outsideBand   input 23 (W) has an entry at (r, c), between
%                        bodies more than 3 apart
%     quenmir:notSymmetric  input 23 (W) must be symmetric: ...
%
%   Example (a Newton step of the elastic chain; chain from chain_build):
%     N = chain.bodyCount; cols = chain_columns(N);
%     [c, G, g] = chain_constraints(chain);
%     lambda = zeros(6*N+3, 1); lambda(cols.bend) = kappa * c(cols.bend);
%     lambda(cols.hard) = y;
%     grad = kappa * G(:, cols.bend) * c(cols.bend) + g;
%     rhs = -[grad; c(cols.hard) + delta * y];
%     [dq, yNew, inertia] = quenmir_kkt(<chain's 18 inputs>, lambda, kappa, tau, delta, rhs);
%     % accept tau when isequal(inertia, [6*N, 3*N+6, 0])
%
%   Building: the package compiles it as it installs; to compile it again
%   (another Octave or compiler), install the tarball once more, replacing
%   the installed copy: pkg install quenmir-VERSION.tar.gz, VERSION from
%   quenmir_version (pkg rebuild compiles nothing). From the sources: run
%   build_quenmir, CMake, or scripts/package.sh (tarball in build-package/).
