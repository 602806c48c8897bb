% QUENMIR_STEP  Move every body of a chain by one generalized step.
%
%   [axisA, axisB, axisC, distalOffset, proximalOffset, ...
%    contactSiteA, contactSiteB, bodyPose] = quenmir_step( ...
%       bodyCount, axisA, axisB, axisC, distalOffset, proximalOffset, ...
%       contactSiteA, contactSiteB, bodyPose, dq)
%
%   Applies the step dq (6N values) to a chain of N rigid bodies, exactly as
%   the rows of quenmir's gradients mean it. Body b owns dq(6b+1 .. 6b+6)
%   (1-based): a translation t of its origin, then a rotation vector w about
%   it, both in world coordinates. With R = exp([w]x), the exact rotation by
%   the angle |w| about w (Rodrigues, accurate for tiny angles):
%
%     origin         p -> p + t             (rows 1..3 of bodyPose)
%     axisA, axisB, axisC, distalOffset, proximalOffset
%                    v -> R v
%     contactSiteA, contactSiteB
%                    s -> p + t + R (s - p) (turned about the old origin
%                                            and moved with it)
%     orientation    q -> q(w) * q, normalised (rows 4..7 of bodyPose, a
%                    quaternion w, x, y, z; q(w) = [cos(|w|/2); sin(|w|/2) w/|w|])
%
%   A body whose rotation vector is exactly zero keeps its vectors and its
%   quaternion bit for bit, and a zero translation its points, so a zero
%   step returns the chain unchanged. Derivatives that quenmir and
%   quenmir_hessian return are taken along exactly this motion, so a Newton
%   step taken through it converges quadratically. Returns new arrays; the
%   inputs are never modified. 10 inputs, up to 8 outputs (the first
%   ones, in the order above; a bare call gives the first as ans).
%
%   Inputs (real, full double; only the number of elements matters, data
%   read in column-major order):
%     #   name             elements  meaning
%     0   bodyCount        1         N >= 1 (element 0, truncated toward zero)
%     1   axisA            3N        first frame axis of every body
%     2   axisB            3N        second frame axis
%     3   axisC            3N        third frame axis
%     4   distalOffset     3N        origin to the joint with the next body
%     5   proximalOffset   3N        origin to the joint with the previous body
%     6   contactSiteA     3N        first contact site, a world point
%     7   contactSiteB     3N        second contact site, a world point
%     8   bodyPose         7N        origin (1..3) and quaternion (4..7) per body
%     9   dq               6N        the step, body after body
%   Every array must hold exactly that many elements (unlike quenmir, which
%   accepts longer arrays and reads only what N bodies need).
%
%   Outputs (real, full double): the seven vector arrays as 3 x N, bodyPose
%   as 7 x N. Non-finite values spread like data (a NaN rotation turns the
%   whole body into NaN).
%
%   Errors (identifier: message), every input checked before any output is
%   created:
%     quenmir:argumentCount  quenmir_step takes 10 inputs (bodyCount, axisA, ...,
%                            bodyPose, dq) and returns up to 8 outputs, got ...
%     quenmir:badType    input P (name) must be a real double array, got CLASS
%                        (or a complex double array; or a sparse one)
%     quenmir:badCount   input 0 (bodyCount) must hold a number, got an empty array
%                        input 0 (bodyCount) must be a finite number, got NaN
%                        input 0 (bodyCount) must lie within the 32-bit signed range, got X
%                        input 0 (bodyCount) must be at least 1, got X
%                        input 0 (bodyCount) must be at most 51130563, got X
%     quenmir:badLength  input P (name) must hold 3*bodyCount = K doubles, got X
%                        (7*bodyCount for bodyPose, 6*bodyCount for dq)
%
%   Example (one body at the origin turned a quarter turn about z):
%     e = eye(3);
%     pose = [0; 0; 0; 1; 0; 0; 0];
%     [a, b, c, distal, proximal, siteA, siteB, pose] = quenmir_step(1, ...
%         e(:, 1), e(:, 2), e(:, 3), [1; 0; 0], [-1; 0; 0], [2; 0; 0], [0; 1; 0], ...
%         pose, [0; 0; 1; 0; 0; pi/2]);
%     a        % (0, 1, 0) up to rounding
%     siteA    % (0, 2, 1): turned about the origin, then moved up by 1
%     pose(4:7)   % (cos(pi/4), 0, 0, sin(pi/4))
%
%   Building: the package compiles it as it installs; to compile it again
%   (another Octave or compiler), install the tarball once more, replacing
%   the installed copy: pkg install quenmir-VERSION.tar.gz, VERSION from
%   quenmir_version (pkg rebuild compiles nothing). From the sources: run
%   build_quenmir, CMake, or scripts/package.sh (tarball in build-package/).
