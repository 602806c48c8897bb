% Calls of quenmir, quenmir_hessian, quenmir_step, quenmir_kkt, quenmir_solve_elastic and the toolkit's modules made to be watched by
% valgrind: every array at exactly the shortest length that N bodies accept,
% then one element shorter or empty, the counts pushed past what the arrays
% hold, every input of the wrong kind, and the wrong numbers of arguments.
% Octave allocates each new array exactly, so a read one element past the end
% of the shortest accepted input lands outside its block and shows in
% valgrind's log. Every array here is made fresh: an indexed slice such as
% x(1:n) shares the block of x, and a read past its end would go unseen. The
% script itself fails on a wrong verdict or a malformed output; valgrind's
% log is judged by memcheck.sh.
names = {'bodyCount', 'constraintCount', 'linkStride', 'contactStrength', 'contactWidth', 'axisA', 'axisB', ...
         'axisC', 'distalOffset', 'proximalOffset', 'contactSiteA', 'contactSiteB', 'bodyPose', 'restAngleA', ...
         'restAngleB', 'restAngleC', 'anchorTarget', 'clampDirections'};

function n = shortest(position, N)
% Elements that N bodies read of input POSITION (0-based), one past the highest.
switch position
    case {5, 7},  n = 3 * N;
    case {6, 9},  n = 3 * N * (N >= 2);
    case 8,       n = (3 * N - 3) * (N >= 2);
    case 10,      n = (3 * N - 9) * (N >= 4);
    case 11,      n = 3 * N * (N >= 4) + 3 * (N < 4);
    case 12,      n = 7 * N - 4;
    case {13, 14, 15}, n = N - 1;
    case 16,      n = 3;
    case 17,      n = 6;
    otherwise,    n = 1;
end
end

% A straight chain of N unit rods along x, clamped at the origin, each frame
% (axisA, axisB, axisC) = (z, x, y), at rest.
function chain = memcheck_chain(N)
x = (1:N) - N;
chain = struct('bodyCount', N, 'contactStrength', 0.05, 'contactWidth', 1, ...
               'axisA', repmat([0; 0; 1], 1, N), 'axisB', repmat([1; 0; 0], 1, N), 'axisC', repmat([0; 1; 0], 1, N), ...
               'distalOffset', repmat([0.5; 0; 0], 1, N), 'proximalOffset', repmat([-0.5; 0; 0], 1, N), ...
               'contactSiteA', [x; zeros(1, N); 0.35 * ones(1, N)], 'contactSiteB', [x - 0.5; zeros(2, N)], ...
               'bodyPose', [x; zeros(2, N); repmat([0.5; -0.5; -0.5; -0.5], 1, N)], ...
               'restAngleA', 0.1 * ones(N - 1, 1), 'restAngleB', 0.1 * ones(N - 1, 1), 'restAngleC', 0.1 * ones(N - 1, 1), ...
               'anchorTarget', [-N + 0.5; 0; 0], 'clampDirections', [1 0; 0 1; 0 0]);
end

function args = shortestCall(N)
args = cell(1, 18);
args(1:5) = {N, 6 * N + 3, 6, 0.7, 1.3};
for p = 5:17
    args{p + 1} = randn(1, shortest(p, N));
end
end

function expectAccepted(args, what)
N = fix(args{1}(1));
[r, G, c] = quenmir(args{:});
[i, j] = find(G);
if ~(isequal(size(r), [6*N+3 1]) && isequal(size(G), [6*N 6*N+3]) && isequal(size(c), [6*N 1]) ...
     && nzmax(G) == 42*N - 9 && issparse(G) && all(i >= 1 & i <= 6*N) && all(j >= 1 & j <= 6*N+3))
    error('memcheck:wrong', '%s: misshaped outputs', what);
end
% Touch every stored value and the column structure as a user would.
s = full(sum(G(:))) + sum(r) + sum(c); %#ok<NASGU>
end

function expectRefused(args, nout, what)
try
    switch nout
        case 0, quenmir(args{:});
        case 1, a = quenmir(args{:}); %#ok<NASGU>
        case 2, [a, b] = quenmir(args{:}); %#ok<ASGLU>
        case 3, [a, b, c] = quenmir(args{:}); %#ok<ASGLU>
        otherwise, [a, b, c, d] = quenmir(args{:}); %#ok<ASGLU>
    end
catch err
    if strncmp(err.identifier, 'quenmir:', 8) || strncmp(err.identifier, 'chain:', 6)
        return;
    end
    error('memcheck:wrong', '%s: refused by something else: [%s] %s', what, err.identifier, err.message);
end
error('memcheck:wrong', '%s: accepted', what);
end

function expectHessianAccepted(args, what)
N = fix(args{1}(1));
H = quenmir_hessian(args{:});
[i, j] = find(H);
capacity = 54 * N - 18;
if N >= 4
    capacity = 126 * N - 234;
end
if ~(issparse(H) && isequal(size(H), [6*N 6*N]) && nzmax(H) == capacity && all(i >= 1 & i <= 6*N) ...
     && all(j >= 1 & j <= 6*N))
    error('memcheck:wrong', '%s: misshaped Hessian', what);
end
s = full(sum(H(:))) + full(sum(sum(H.'))); %#ok<NASGU>
end

function expectStepAccepted(args, what)
N = fix(args{1}(1));
out = cell(1, 8);
[out{:}] = quenmir_step(args{:});
for k = 1:8
    if ~isequal(size(out{k}), [3 + 4 * (k == 8), N])
        error('memcheck:wrong', '%s: output %d misshaped', what, k);
    end
end
s = sum(cellfun(@(x) sum(x(:)), out)); %#ok<NASGU>
first = quenmir_step(args{:});  % fewer outputs: the others are destroyed
if ~isequal(first, out{1})
    error('memcheck:wrong', '%s: one output differs from eight', what);
end
end

function expectRefusedBy(fn, args, nout, what)
out = cell(1, nout);
try
    [out{:}] = fn(args{:});
catch err
    if strncmp(err.identifier, 'quenmir:', 8) || strncmp(err.identifier, 'chain:', 6)
        return;
    end
    error('memcheck:wrong', '%s: refused by something else: [%s] %s', what, err.identifier, err.message);
end
error('memcheck:wrong', '%s: accepted', what);
end

function expectKktAccepted(args, what)
N = fix(args{1}(1));
k = size(args{23}, 2);
[dq, y, inertia, be, report] = quenmir_kkt(args{:});
if ~(isequal(size(dq), [6*N k]) && isequal(size(y), [3*N+6 k]) && isequal(size(inertia), [1 3]) ...
     && isequal(size(be), [1 k]) && isstruct(report) && isfield(report, 'fallback'))
    error('memcheck:wrong', '%s: misshaped KKT outputs', what);
end
s = sum(dq(:)) + sum(y(:)) + sum(inertia) + sum(be); %#ok<NASGU>
first = quenmir_kkt(args{:});  % fewer outputs: the others are destroyed
if ~isequal(first, dq) && ~any(isnan(dq(:)))
    error('memcheck:wrong', '%s: one output differs from five', what);
end
end

randn('state', 6);
calls = 0;
for N = 1:6
    valid = shortestCall(N);
    expectAccepted(valid, sprintf('N = %d, shortest inputs', N));
    nonFinite = valid;
    nonFinite(6:18) = cellfun(@(x) NaN(size(x)), valid(6:18), 'UniformOutput', false);
    nonFinite{13}(1:3:end) = Inf;
    expectAccepted(nonFinite, sprintf('N = %d, non-finite data', N));
    calls = calls + 2;
    % One element short, and empty, for every array that N bodies read.
    for p = 5:17
        if shortest(p, N) > 0
            for len = unique([shortest(p, N) - 1, 0])
                args = valid;
                args{p + 1} = randn(1, len);  % fresh: a slice (1:len) shares the longer block
                expectRefused(args, 3, sprintf('N = %d, %s of %d', N, names{p + 1}, len));
                calls = calls + 1;
            end
        end
    end
    % Counts that claim more than the arrays hold, or do not fit together.
    for counts = {[N + 1, 6*N + 9, 6], [N, 6*N + 4, 6], [N, 6*N + 2, 6], [N, 6*N + 3, 7 + (N == 1)], [2*N + 1, 12*N + 9, 6]}
        if N == 1 && counts{1}(3) == 8
            args = valid;
            args{3} = 8;
            expectAccepted(args, 'one body, stride 8');  % a stride without effect
            continue;
        end
        args = valid;
        args(1:3) = num2cell(counts{1});
        expectRefused(args, 3, sprintf('N = %d, counts %s', N, mat2str(counts{1})));
        calls = calls + 1;
    end
end

% Count values that do not name a usable count.
valid = shortestCall(4);
for p = 0:2
    for value = {NaN, Inf, -Inf, -1, 0, 1e10, -1e10, 2^31, -2^31 - 1, 51130564, [], zeros(0, 3)}
        args = valid;
        args{p + 1} = value{1};
        expectRefused(args, 3, sprintf('%s = %s', names{p + 1}, mat2str(value{1})));
        calls = calls + 1;
    end
end
args = shortestCall(1);
args{3} = -2.7;
expectAccepted(args, 'one body, any stride');
args = valid;
args(1:3) = {4.9, 27.99, 6.5};
expectAccepted(args, 'fractional counts');
args{1} = [4 9];
expectAccepted(args, 'two-element body count');
calls = calls + 3;

% Every input of every wrong kind: its data must not be touched at all.
kinds = {@sin, {1, 2, 3}, struct('a', 1), 'abc', true(3, 1), int32([4 27 6]), single(ones(3, 5)), ...
         complex(ones(3, 5), 1), sparse(ones(3, 5)), containers.Map()};
for p = 0:17
    for k = 1:numel(kinds)
        args = valid;
        args{p + 1} = kinds{k};
        expectRefused(args, 3, sprintf('%s as %s', names{p + 1}, class(kinds{k})));
        calls = calls + 1;
    end
end

% Wrong numbers of outputs or inputs.
for nout = [0 1 2 4]
    expectRefused(valid, nout, sprintf('%d outputs', nout));
end
expectRefused(valid(1:17), 3, '17 inputs');
expectRefused([valid {1}], 3, '19 inputs');
expectRefused({}, 3, 'no inputs');
calls = calls + 7;

% quenmir_hessian: quenmir's shortest inputs plus lambda and the weight,
% each array one short, lambda one long, and the two new inputs of every kind.
for N = [1 2 4 5]
    valid = [shortestCall(N) {randn(1, 6 * N + 3), 0.5}];
    expectHessianAccepted(valid, sprintf('Hessian, N = %d, shortest inputs', N));
    nonFinite = valid;
    nonFinite(6:20) = cellfun(@(x) NaN(size(x)), valid(6:20), 'UniformOutput', false);
    expectHessianAccepted(nonFinite, sprintf('Hessian, N = %d, non-finite data', N));
    calls = calls + 2;
    for p = 5:17
        if shortest(p, N) > 0
            args = valid;
            args{p + 1} = randn(1, shortest(p, N) - 1);
            expectRefusedBy(@quenmir_hessian, args, 1, sprintf('Hessian, N = %d, %s short', N, names{p + 1}));
            calls = calls + 1;
        end
    end
    for len = [6 * N + 2, 6 * N + 4, 0]
        args = valid;
        args{19} = randn(1, len);
        expectRefusedBy(@quenmir_hessian, args, 1, sprintf('Hessian, N = %d, lambda of %d', N, len));
        calls = calls + 1;
    end
    for weight = {[], [1 2]}
        args = valid;
        args{20} = weight{1};
        expectRefusedBy(@quenmir_hessian, args, 1, sprintf('Hessian, N = %d, weight of %d', N, numel(weight{1})));
        calls = calls + 1;
    end
end
valid = [shortestCall(4) {randn(1, 27), 0.5}];
for p = [0 5 12 18 19]
    for k = 1:numel(kinds)
        args = valid;
        args{p + 1} = kinds{k};
        expectRefusedBy(@quenmir_hessian, args, 1, sprintf('Hessian, input %d as %s', p, class(kinds{k})));
        calls = calls + 1;
    end
end
expectRefusedBy(@quenmir_hessian, valid, 2, 'Hessian, 2 outputs');
expectRefusedBy(@quenmir_hessian, valid(1:19), 1, 'Hessian, 19 inputs');
expectRefusedBy(@quenmir_hessian, valid(1:18), 1, 'Hessian, 18 inputs');
calls = calls + 3;

% quenmir_step: every array at its exact length, then one short, and every
% input of every kind.
stepNames = {'bodyCount', 'axisA', 'axisB', 'axisC', 'distalOffset', 'proximalOffset', 'contactSiteA', ...
             'contactSiteB', 'bodyPose', 'dq'};
for N = [1 2 5]
    valid = [{N} arrayfun(@(p) randn(1, (3 + 4 * (p == 8) + 3 * (p == 9)) * N), 1:9, 'UniformOutput', false)];
    expectStepAccepted(valid, sprintf('step, N = %d', N));
    calls = calls + 1;
    for p = 1:9
        args = valid;
        args{p + 1} = randn(1, numel(valid{p + 1}) - 1);
        expectRefusedBy(@quenmir_step, args, 8, sprintf('step, N = %d, %s short', N, stepNames{p + 1}));
        calls = calls + 1;
    end
    args = valid;
    args{1} = N + 1;
    expectRefusedBy(@quenmir_step, args, 8, sprintf('step, N = %d claimed %d', N, N + 1));
    calls = calls + 1;
end
for p = 0:9
    for k = 1:numel(kinds)
        args = valid;
        args{p + 1} = kinds{k};
        expectRefusedBy(@quenmir_step, args, 1, sprintf('step, %s as %s', stepNames{p + 1}, class(kinds{k})));
        calls = calls + 1;
    end
end
expectRefusedBy(@quenmir_step, valid, 9, 'step, 9 outputs');
expectRefusedBy(@quenmir_step, valid(1:9), 1, 'step, 9 inputs');
calls = calls + 2;

% quenmir_kkt: the valid calls at their exact lengths (with and without a W,
% one and three right-hand sides, NaN data through the fallback), then each
% of its own inputs one short, a W off the band and asymmetric, the counts.
for N = [1 2 4 7]
    chainArgs = shortestCall(N);
    n = 9 * N + 6;
    valid = [chainArgs {randn(6 * N + 3, 1), 1, 0.1, 1e-12, randn(n, 1)}];
    expectKktAccepted(valid, sprintf('kkt, N = %d', N));
    three = valid;
    three{23} = randn(n, 3);
    expectKktAccepted(three, sprintf('kkt, N = %d, three columns', N));
    W = sprandsym(6 * N, 0.1) + speye(6 * N);
    W = W .* (abs(floor(((1:6*N)' - 1) / 6) - floor(((1:6*N) - 1) / 6)) <= 3);
    expectKktAccepted([valid {W}], sprintf('kkt, N = %d, with W', N));
    nanW = W;
    nanW(1, 1) = NaN;
    expectKktAccepted([valid {nanW}], sprintf('kkt, N = %d, NaN in W (fallback)', N));
    calls = calls + 4;
    for p = [18 22]
        args = valid;
        args{p + 1} = randn(numel(valid{p + 1}) - 1, 1);
        expectRefusedBy(@quenmir_kkt, args, 5, sprintf('kkt, N = %d, input %d short', N, p));
        calls = calls + 1;
    end
    if N >= 5
        off = W;
        off(6 * N, 1) = 1;
        off(1, 6 * N) = 1;
        expectRefusedBy(@quenmir_kkt, [valid {off}], 5, sprintf('kkt, N = %d, W off the band', N));
        calls = calls + 1;
    end
    lopsided = W;
    lopsided(2, 1) = lopsided(2, 1) + 1;
    expectRefusedBy(@quenmir_kkt, [valid {lopsided}], 5, sprintf('kkt, N = %d, W asymmetric', N));
    expectRefusedBy(@quenmir_kkt, [valid {full(W)}], 5, sprintf('kkt, N = %d, full W', N));
    calls = calls + 2;
end
expectRefusedBy(@quenmir_kkt, valid, 6, 'kkt, 6 outputs');
expectRefusedBy(@quenmir_kkt, valid(1:22), 1, 'kkt, 22 inputs');
calls = calls + 2;

% The compiled solver: a small solve to its end, one stopped by its
% callback, and refusals of the chain and the options, each after the
% chain was copied into the solver (what must then be freed is freed).
chain = memcheck_chain(4);
target = chain.anchorTarget + [0.3; 0.3; 0.2];
[solved, info] = quenmir_solve_elastic(chain, target, struct('verbose', 0, 'maxSteps', 20));
if ~(isstruct(solved) && isequal(size(solved.bodyPose), [7 4]) && ischar(info.status) && numel(info.multipliers) == 18)
    error('memcheck:wrong', 'solver: misshaped outputs (%s)', info.message);
end
[~, stopped] = quenmir_solve_elastic(chain, target, struct('verbose', 0, 'callback', @(r) r.iteration >= 2));
if ~strcmp(stopped.status, 'interrupted')
    error('memcheck:wrong', 'solver: the callback did not stop the solve (%s)', stopped.status);
end
short = chain;
short.axisA = randn(3, 3);
expectRefusedBy(@quenmir_solve_elastic, {short, target}, 2, 'solver, axisA short');
expectRefusedBy(@quenmir_solve_elastic, {chain, target, struct('kappa', -1)}, 2, 'solver, bad kappa');
expectRefusedBy(@quenmir_solve_elastic, {chain, target, struct('multipliers', randn(5, 1))}, 2, ...
                'solver, multipliers short');
expectRefusedBy(@quenmir_solve_elastic, {chain, target, struct('callback', @(r) error('memcheck:mine', 'no'))}, 2, ...
                'solver, a failing callback');
calls = calls + 6;

% The toolkit's modules: chains built, one from a curve, and calls of the
% chain functions with every array of the chain at its exact size, then one
% short, then longer (which quenmir accepts and the whole-chain copies refuse).
for N = [1 2 5]
    chain = quenmir_chain_build(N, 1, 0.05, 1, 0.35);
    s = linspace(0, 1, N + 1);
    [bent, t, kinks] = quenmir_chain_from_curve([cos(s); sin(s); s .^ 2], 0.05, [], [], [], [], []);
    if ~isequal(size(bent.axisA), [3, N]) || ~isequal(size(t), [3, 1]) || size(kinks, 1) ~= 3
        error('memcheck:toolkit', 'chain_from_curve, N = %d: malformed outputs', N);
    end
    fields = struct2cell(chain).';
    exact = [{N, 6 * N + 3, 6}, fields(2:end)];
    for p = 5:17
        args = exact;
        args{p + 1} = randn(1, numel(exact{p + 1}) + 1);   % a fresh array one longer
        expectRefusedBy(@quenmir_chain_prestress, [args {1}], 5, sprintf('prestress, N = %d, input %d long', N, p));
        expectRefusedBy(@quenmir_kkt_check, [args {1}], 2, sprintf('kkt check, N = %d, input %d long', N, p));
        calls = calls + 2;
    end
    [ra, rb, rc, y, range] = quenmir_chain_prestress(exact{:}, 1);
    [figures, y2] = quenmir_kkt_check(exact{:}, 1);
    energy = quenmir_contact_energy(exact{:});
    if numel(ra) ~= N - 1 || numel(y) ~= 3 * N + 6 || numel(range) ~= 4 || numel(figures) ~= 4 || ~isscalar(energy)
        error('memcheck:toolkit', 'toolkit functions, N = %d: malformed outputs', N);
    end
    calls = calls + 5;
end
expectRefusedBy(@quenmir_chain_build, {3}, 1, 'chain build, 1 input');
expectRefusedBy(@quenmir_chain_from_curve, {ones(3, 3), 0.05, [], [], [], [], {}}, 3, 'from curve, a cell');
calls = calls + 2;

% The modules still right after all that.
expectAccepted(shortestCall(5), 'N = 5 at the end');
expectHessianAccepted([shortestCall(5) {randn(33, 1), 1}], 'Hessian, N = 5 at the end');
printf('PASS memcheck_calls: %d calls\n', calls + 2);
