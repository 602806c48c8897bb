% QUENMIR_HESSIAN  Exact sparse Hessian of the Lagrangian of a rigid-body chain.
%
%   H = quenmir_hessian( ...
%       bodyCount, constraintCount, linkStride, contactStrength, contactWidth, ...
%       axisA, axisB, axisC, distalOffset, proximalOffset, ...
%       contactSiteA, contactSiteB, bodyPose, ...
%       restAngleA, restAngleB, restAngleC, anchorTarget, clampDirections, ...
%       lambda, energyWeight)
%
%   For multipliers lambda (one per residual of quenmir) and a weight w,
%   returns the 6N x 6N matrix of second derivatives, at x = 0, of
%
%       phi(x) = sum_k lambda(k) * c_k(step(x)) + w * E(step(x))
%
%   where c_k are quenmir's residuals, E is the total contact energy (the
%   sum over bodies j, j+3 of k*exp(-|siteA(j) - siteB(j+3)|^2 / s^2)), and
%   step(x) moves the chain by the generalized step x exactly as
%   quenmir_step does: every origin by its translation, every axis, offset
%   and contact site by the exact rotation of its rotation vector, the sites
%   about the body's origin. Rows and columns are quenmir's gradient rows:
%   body b owns 6b+1 .. 6b+6 (1-based), translation x, y, z, then rotation
%   x, y, z, world coordinates. H is symmetric bit for bit. Exactly 20 inputs
%   and 1 output; the module keeps no state and never modifies its inputs.
%
%   Inputs 1 to 18 are quenmir's, with the same meaning, shapes and checks
%   (help quenmir). Then (real, full double):
%     #   name           shape     meaning
%    18   lambda         6N+3      one multiplier per residual, in the order
%                                  of quenmir's constraintValues (exactly
%                                  6N+3 elements, any shape)
%    19   energyWeight   scalar    weight w of the contact energy (exactly one
%                                  element; any value, NaN spreads like data)
%
%   Output:
%     H   6N x 6N sparse, real double; N <= 17043522.
%
%   Fixed pattern: the row indices and column starts depend on N alone, and
%   every entry is stored on every call, zeros included (nzmax, nnz and
%   find see them all; arithmetic such as H + 0 drops them). Stored blocks:
%     every body with itself        full 6 x 6
%     bodies i and i+1 (a link)     3 x 3, rotation rows and columns only
%     bodies j and j+3 (contact)    full 6 x 6
%   so body b contributes 36*(1 + [b >= 3] + [b <= N-4]) + 9*([b >= 1] +
%   [b <= N-2]) entries to its columns, 54N-18 in all for N <= 3 and
%   126N-234 for N >= 4. Within a column rows ascend: body b-3, b-1, b, b+1,
%   b+3.
%
%   Degenerate cases: where the two axes of a bend angle are parallel or
%   opposite (the angle 0 or pi, where it is not differentiable) that
%   angle's blocks are zero, finite, as its gradient is in quenmir; a
%   zero-length axis gives NaN in its blocks; contactWidth 0 gives NaN in
%   the contact blocks (and a contact energy that underflows gives zeros).
%
%   Errors (identifier: message), every input checked before the output is
%   created:
%     quenmir:argumentCount  quenmir_hessian takes 20 inputs (quenmir's 18,
%                            lambda, energyWeight) and returns 1 output, got ...
%     quenmir:badType    input P (name) must be a real double array, got CLASS
%                        (or a complex double array; or a sparse one)
%     quenmir:badCount   as quenmir for inputs 0..2, and
%                        input 0 (bodyCount) must be at most 17043522 for the
%                        Hessian (126 entries per body must fit a 32-bit count), got X
%     quenmir:tooShort   as quenmir for inputs 3..17
%     quenmir:badLength  input 18 (lambda) must hold 6*bodyCount+3 = Y doubles, got X
%                        input 19 (energyWeight) must be one double, got X
%
%   Example (the chain of help quenmir, Newton's matrix of its Lagrangian):
%     N = 2;
%     axisA = [1 0 0; 1 0 0]'; axisB = [0 1 0; 0 1 0]'; axisC = [0 0 1; 0 0 1]';
%     distal = [1 0 0; 0 0 0]'; proximal = [0 0 0; -1 0 0]';
%     siteA = zeros(3, N); siteB = zeros(3, N);
%     pose = [0 0 0 1 0 0 0; 2 0 0 1 0 0 0]';
%     lambda = ones(6*N+3, 1);
%     H = quenmir_hessian(N, 6*N+3, 6, 1, 0.5, axisA, axisB, axisC, ...
%                         distal, proximal, siteA, siteB, pose, ...
%                         0, 0, 0, [0 0 0], [0 1 0 0 0 1], lambda, 1);
%     size(H)      % 12 x 12
%     nnz(H)       % 90 = 54*N - 18
%     isequal(H, H.')   % true
%
%   Building: the package compiles it as it installs; to compile it again
%   (another Octave or compiler), install the tarball once more, replacing
%   the installed copy: pkg install quenmir-VERSION.tar.gz, VERSION from
%   quenmir_version (pkg rebuild compiles nothing). From the sources: run
%   build_quenmir, CMake, or scripts/package.sh (tarball in build-package/).
