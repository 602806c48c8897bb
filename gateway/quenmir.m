% QUENMIR  Constraint residuals and exact sparse gradients of a rigid-body chain.
%
%   [constraintValues, constraintGradient, contactGradient] = quenmir( ...
%       bodyCount, constraintCount, linkStride, contactStrength, contactWidth, ...
%       axisA, axisB, axisC, distalOffset, proximalOffset, ...
%       contactSiteA, contactSiteB, bodyPose, ...
%       restAngleA, restAngleB, restAngleC, anchorTarget, clampDirections)
%
%   Evaluates a chain of N rigid bodies: the residuals of its equality
%   constraints (zero where a constraint holds), their sparse gradient with
%   respect to the chain's 6N generalized coordinates, and the gradient of a
%   Gaussian contact energy between bodies three places apart. Exactly 18
%   inputs and 3 outputs. The module keeps no state and never modifies its
%   inputs.
%
%   Every input is a real, full double array; only its number of elements
%   matters, not its shape (data is read in column-major order). All vectors
%   are world-frame vectors and are used as they stand. Shapes for N bodies:
%
%     #   name             shape    meaning
%     0   bodyCount        scalar   N >= 1 (element 0, truncated toward zero)
%     1   constraintCount  scalar   M, must be 6*N+3 (truncated toward zero)
%     2   linkStride       scalar   must be 6 when N >= 2 (any value when N = 1)
%     3   contactStrength  scalar   amplitude k of the contact energy
%     4   contactWidth     scalar   width s of the contact energy
%     5   axisA            3 x N    first frame axis of every body
%     6   axisB            3 x N    second frame axis (unused when N = 1)
%     7   axisC            3 x N    third frame axis
%     8   distalOffset     3 x N    origin to the joint with the next body
%                                   (the last body's entry is not read)
%     9   proximalOffset   3 x N    origin to the joint with the previous body
%                                   (body 0's entry is not read)
%    10   contactSiteA     3 x N    first contact site, a world point
%                                   (the last three bodies' entries are not read)
%    11   contactSiteB     3 x N    second contact site; body 0's entry is the
%                                   anchored point (3 elements suffice for N <= 3)
%    12   bodyPose         7 x N    pose records: elements 0..2 of column b are
%                                   the origin of body b; elements 3..6 are unused
%    13   restAngleA       N-1      rest bend angle between axisA of bodies i, i+1
%    14   restAngleB       N-1      the same for axisB
%    15   restAngleC       N-1      the same for axisC
%    16   anchorTarget     3        target point of the anchored point
%    17   clampDirections  3 x 2    two reference directions g0 and g1
%
%   Counts: only element 0 of inputs 0 to 4 is read. 5.9, 33.2 and 6.99 give
%   N = 5, M = 33 and S = 6.
%
%   Outputs (real double):
%     constraintValues    M x 1 full     the residuals
%     constraintGradient  6N x M sparse  d(residual c)/d(coordinate r) in row r,
%                                        column c; exactly 42N-9 stored entries
%     contactGradient     6N x 1 full    gradient of the total contact energy,
%                                        the sum over bodies j, j+3 of
%                                        k*exp(-|siteA(j) - siteB(j+3)|^2 / s^2)
%
%   Gradient rows (coordinates): body b owns rows 6b+1 .. 6b+6 (1-based),
%   in the order translation x, y, z of its origin, then small rotation
%   x, y, z about its origin, all in world coordinates.
%
%   Gradient columns and residuals (1-based):
%     link i (bodies i, i+1), i = 0 .. N-2: columns 6i+1 .. 6i+6 =
%         joint gap x, y, z, then the bend angles of axisA, axisC, axisB
%         (note: A, C, B, while the rest angles come in the order A, B, C)
%     clamp of the last body: columns 6N-5 .. 6N = its origin x, y, z,
%         axisA . g0, axisA . g1, axisC . g0
%     anchor: the last three columns, M-2 .. M = anchored point (body 0's
%         contactSiteB) minus anchorTarget, x, y, z
%
%   Fixed pattern: the row indices and column starts depend on N alone,
%   never on the data. Every one of the 42N-9 entries is stored on every call,
%   zeros included, so constraintGradient holds explicit zeros (some of them
%   negative zeros). nzmax reports 42N-9; in Octave nnz, nonzeros and find
%   count and return the stored zeros too. Arithmetic such as G + 0 drops
%   them, so use the output as it comes when the pattern matters.
%
%   Errors (identifier: message):
%     quenmir:argumentCount  Wrong number of parameters
%         (other than 3 outputs or 18 inputs)
%     quenmir:badType   input P (name) must be a real double array, got CLASS
%                       input P (name) must be a real double array, got a complex double array
%                       input P (name) must be a full double array, got a sparse double array
%     quenmir:badCount  input P (name) must hold a number, got an empty array
%                       input P (name) must be a finite number, got NaN
%                       input P (name) must lie within the 32-bit signed range, got X
%                       input 0 (bodyCount) must be at least 1, got X
%                       input 0 (bodyCount) must be at most 51130563 (...), got X
%                       input 1 (constraintCount) must be 6*bodyCount+3 = Y, got X
%                       input 2 (linkStride) must be 6, got X
%     quenmir:tooShort  input P (name) must hold a number, got an empty array
%                       input P (name) must hold at least K doubles (RULE), got X
%   Every input is checked before any output is created.
%
%   Example (two bodies along x, joined at x = 1):
%     N = 2;
%     axisA = [1 0 0; 1 0 0]'; axisB = [0 1 0; 0 1 0]'; axisC = [0 0 1; 0 0 1]';
%     distal = [1 0 0; 0 0 0]'; proximal = [0 0 0; -1 0 0]';
%     siteA = zeros(3, N); siteB = zeros(3, N);
%     pose = [0 0 0 1 0 0 0; 2 0 0 1 0 0 0]';
%     [c, G, g] = quenmir(N, 6*N+3, 6, 1, 0.5, axisA, axisB, axisC, ...
%                         distal, proximal, siteA, siteB, pose, ...
%                         0, 0, 0, [0 0 0], [0 1 0 0 0 1]);
%     size(G)      % 12 x 15
%     nnz(G)       % 75 = 42*N - 9
%     c(1:3)       % joint gap of link 0: (0, 0, 0)
%
%   Building: the package compiles it as it installs; to compile it again
%   (another Octave or compiler), install the tarball once more, replacing
%   the installed copy: pkg install quenmir-VERSION.tar.gz, VERSION from
%   quenmir_version (pkg rebuild compiles nothing). From the sources: run
%   build_quenmir, CMake, or scripts/package.sh (tarball in build-package/).
