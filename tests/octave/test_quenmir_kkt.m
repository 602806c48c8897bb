% quenmir_kkt in Octave: its solutions and inertia against the dense K
% (eig, residuals) for small chains, including user Hessians shifted
% into wrong inertia; against Octave's banded backslash on the Newton
% solver's own matrices at the poses of a real solve (N = 1000); the
% fallback; every malformed call refused with the input named; the inputs
% untouched.
here = fileparts(mfilename('fullpath'));
addpath(fullfile(here, '..', '..', 'toolbox'));
kkt = @quenmir_kkt;
backward = @(K, x, b) norm(K * x - b, inf) / (norm(K, inf) * norm(x, inf) + norm(b, inf));
inertiaOf = @(e, tol) [sum(e > tol), sum(e < -tol), sum(abs(e) <= tol)];

% --- small chains against the dense K: {N, tau, delta, W shift (NaN: elastic W), tauJ}
randn('state', 3);
cases = {1, 0, 1e-12, NaN, 0;  2, 0, 1e-12, NaN, 0;  3, 1e-3, 1e-12, NaN, 0;  5, 0, 1e-12, NaN, 0;
         8, 1, 1e-12, NaN, 0;  13, 0, 1e-8, NaN, 0;  30, 0, 1e-12, NaN, 0;  30, 10, 1e-3, NaN, 0;
         6, 0, 1e-12, 0, 0;  6, 0, 1e-12, -0.5, 0;  12, 0, 1e-12, -3, 0;  20, 0.1, 1e-12, -30, 0;  20, 0, 2, 1, 0;
         2, 0, 1e-12, NaN, 0.5;  7, 1e-4, 1e-12, NaN, 3;  30, 0, 1e-12, NaN, 1e-2;  12, 0, 1e-12, -3, 2};
for k = 1:size(cases, 1)
    [N, tau, delta, shift, tauJ] = cases{k, :};
    kappa = 1;
    chain = chain_build(N);
    [chain, y] = chain_prestress(chain, kappa);
    chain = apply_chain_step(chain, chain_disturbance(N, 0.05, 0.01));  % off equilibrium
    [K, rhs, lambda, ~, J] = kkt_solver_system(chain, y, kappa, tau, delta, tauJ);
    taus = tau;
    if tauJ > 0
        taus = [tau, tauJ];
    end
    args = [kkt_chain_inputs(chain), {lambda, kappa, taus, delta, [rhs, randn(size(rhs))]}];
    what = sprintf('N = %d, tau %s, delta %g', N, mat2str(taus), delta);
    if ~isnan(shift)
        regularisation = tau * spdiags(repmat([0; 0; 0; 1; 1; 1], N, 1), 0, 6*N, 6*N) + tauJ * J;
        W = K(1:6*N, 1:6*N) - regularisation + shift * speye(6*N);
        W = (W + W.') / 2;
        K(1:6*N, 1:6*N) = W + regularisation;
        args{end + 1} = W;
        what = sprintf('%s, user W shifted by %g', what, shift);
    end
    [out, err] = quenmir_call_checked(args, 5, kkt);
    quenmir_check(isempty(err), '%s refused: %s', what, quenmir_message(err));
    [dq, yNew, inertia, be, report] = out{:};
    quenmir_check(isequal(size(dq), [6*N 2]) && isequal(size(yNew), [3*N+6 2]) && isequal(size(be), [1 2]), ...
                  '%s: outputs of sizes %s, %s, %s', what, mat2str(size(dq)), mat2str(size(yNew)), mat2str(size(be)));
    quenmir_check(~report.fallback && report.maxGrowth <= 1e6, '%s: fallback or growth %g', what, report.maxGrowth);
    tol = 1e-13 * norm(K, inf);
    expected = inertiaOf(eig(full(K)), tol);
    quenmir_check(isequal(inertia, expected), '%s: inertia %s, eig says %s', what, mat2str(inertia), ...
                  mat2str(expected));
    b = args{23};
    for c = 1:2
        x = [dq(:, c); yNew(:, c)];
        quenmir_check(backward(K, x, b(:, c)) <= 1e-14 && be(c) <= 1e-14, ...
                      '%s, column %d: backward error %g (reported %g)', what, c, backward(K, x, b(:, c)), be(c));
    end
    printf('%-45s inertia %-16s backward error %.1e\n', what, mat2str(inertia), max(be));
end

% --- the Newton solver's own matrices at the poses of a real solve, N = 1000
N = 1000;
kappa = 1;
rest = chain_build(N, struct('contactStrength', 0.02, 'contactWidth', 0.5));
[rest, y0] = chain_prestress(rest, kappa);
target = rest.contactSiteB(:, 1) + [0.5; 0.5; 0.5];
[moved, info] = solve_elastic_newton(rest, target, struct('stages', 1, 'maxSteps', 3, 'verbose', false, ...
                                                         'multipliers', y0));
scale = kappa + 2 * moved.contactStrength / moved.contactWidth ^ 2;
for tau = [0, 1e-4 * scale]
    delta = 1e-12 / scale;
    [K, rhs, lambda, order] = kkt_solver_system(moved, info.multipliers, kappa, tau, delta);
    [dq, yNew, inertia, be, report] = quenmir_kkt(kkt_chain_inputs(moved){:}, lambda, kappa, tau, delta, rhs);
    x = [dq; yNew];
    previous = spparms('bandden');
    spparms('bandden', 0.1);
    xo = zeros(size(rhs));
    xo(order) = K(order, order) \ rhs(order);
    spparms('bandden', previous);
    quenmir_check(backward(K, x, rhs) <= 1e-14 && be <= 1e-14 && ~report.fallback, ...
                  'N = 1000, tau %g: backward error %g (reported %g), backslash %g', tau, backward(K, x, rhs), be, ...
                  backward(K, xo, rhs));
    quenmir_check(isequal(inertia(1) + inertia(2) + inertia(3), 9 * N + 6), 'N = 1000: inertia %s', mat2str(inertia));
    printf('N = 1000, tau %-8.2g inertia %-22s backward error %.1e (backslash %.1e), |x - x_backslash| %.1e\n', ...
           tau, mat2str(inertia), be, backward(K, xo, rhs), norm(x - xo, inf) / norm(xo, inf));
end

% --- user Hessians coupling bodies up to 1, 2, 3 apart and only 3 apart,
% N = 10, random symmetric and indefinite: inertia against eig, never the
% band LU. W only 3 apart leaves every block of up to 4 bodies singular
% (its own blocks of W are zero): the fallback's wider blocks factor it.
randn('state', 11);
N = 10;
chain = chain_build(N);
[chain, y] = chain_prestress(chain, 1);
chain = apply_chain_step(chain, chain_disturbance(N, 0.05, 0.01));
[K, rhs, lambda] = kkt_solver_system(chain, y, 1, 0, 1e-12);
body = floor((0:6*N-1)' / 6);
apart = abs(body - body');
for reach = {1, 2, 3, 'only 3'}
    if ischar(reach{1})
        mask = apart == 3;
    else
        mask = apart <= reach{1};
    end
    for trial = 1:3
        A = randn(6*N) .* mask;
        W = sparse((A + A') / 2);
        KW = K;
        KW(1:6*N, 1:6*N) = W;
        [dq, yNew, inertia, be, report] = quenmir_kkt(kkt_chain_inputs(chain){:}, lambda, 1, 0, 1e-12, rhs, W);
        e = eig(full(KW));
        what = sprintf('user W coupling bodies %s apart, trial %d', num2str(reach{1}), trial);
        quenmir_check(~report.fallback, '%s: the band LU solved', what);
        quenmir_check(isequal(inertia, inertiaOf(e, 1e-13 * norm(KW, inf))), '%s: inertia %s, eig says %s', ...
                      what, mat2str(inertia), mat2str(inertiaOf(e, 1e-13 * norm(KW, inf))));
        x = [dq; yNew];
        quenmir_check(backward(KW, x, rhs) <= 1e-14 && be <= 1e-14, '%s: backward error %g (reported %g)', what, ...
                      backward(KW, x, rhs), be);
    end
    printf('%-40s inertia %-14s merges %d, smallest |eig| / largest %.1e\n', what, mat2str(inertia), ...
           report.merges, min(abs(e)) / max(abs(e)));
end

% --- the fallback: a NaN in W cannot be pivoted around
N = 4;
chain = chain_build(N);
[chain, y] = chain_prestress(chain, 1);
[K, rhs, lambda] = kkt_solver_system(chain, y, 1, 0, 1e-12);
W = K(1:6*N, 1:6*N);
W(8, 8) = NaN;
[dq, yNew, inertia, be, report] = quenmir_kkt(kkt_chain_inputs(chain){:}, lambda, 1, 0, 1e-12, rhs, W);
quenmir_check(report.fallback && all(isnan(inertia)) && any(isnan(dq(:))), ...
              'a NaN in W: fallback %d, inertia %s', report.fallback, mat2str(inertia));
% A zero W (a singular body block for every body): a sound answer or the fallback.
[dq, yNew, inertia, be, report] = quenmir_kkt(kkt_chain_inputs(chain){:}, lambda, 1, 0, 1e-12, rhs, sparse(6*N, 6*N));
K0 = K;
K0(1:6*N, 1:6*N) = 0;
if ~report.fallback
    quenmir_check(isequal(inertia, inertiaOf(eig(full(K0)), 1e-13 * norm(K0, inf))), 'W = 0: inertia %s', mat2str(inertia));
end
printf('W = 0: fallback %d, merges %d, inertia %s, backward error %.1e\n', report.fallback, report.merges, ...
       mat2str(inertia), be);

% --- refusals: {what, position (0-based), value, identifier, message}
N = 5;
n = 9 * N + 6;
valid = [quenmir_valid_call(N), {randn(6 * N + 3, 1), 1, 0.1, 1e-12, randn(n, 2)}];
names = {'bodyCount', 'constraintCount', 'linkStride', 'contactStrength', 'contactWidth', 'axisA', 'axisB', ...
         'axisC', 'distalOffset', 'proximalOffset', 'contactSiteA', 'contactSiteB', 'bodyPose', 'restAngleA', ...
         'restAngleB', 'restAngleC', 'anchorTarget', 'clampDirections', 'lambda', 'kappa', 'tau', 'delta', 'rhs', 'W'};
m = @(p, text) sprintf('input %d (%s) %s', p, names{p + 1}, text);
notDouble = 'must be a real double array, got ';
band = sparse(6 * N, 6 * N);  % a W inside the band: empty
outside = sparse([1 25], [25 1], [1 1], 30, 30);
lopsided = sparse([1 2], [2 1], [1 2], 30, 30);
halfStored = sparse(2, 1, 1, 30, 30);
cases = {
    'cell lambda',     18, {1},                    'quenmir:badType',     m(18, [notDouble 'cell'])
    'single kappa',    19, single(1),              'quenmir:badType',     m(19, [notDouble 'single'])
    'complex tau',     20, 1i,                     'quenmir:badType',     m(20, 'must be a real double array, got a complex double array')
    'sparse delta',    21, sparse(1),              'quenmir:badType',     m(21, 'must be a full double array, got a sparse double array')
    'sparse rhs',      22, sparse(ones(n, 1)),     'quenmir:badType',     m(22, 'must be a full double array, got a sparse double array')
    'full W',          23, zeros(30),              'quenmir:badType',     m(23, 'must be a sparse double matrix, got a full double array')
    'logical W',       23, sparse(true(30)),       'quenmir:badType',     m(23, 'must be a sparse real double array, got logical')
    'complex W',       23, sparse(1i * eye(30)),   'quenmir:badType',     m(23, 'must be a sparse real double array, got a complex double array')
    'short lambda',    18, ones(32, 1),            'quenmir:badLength',   m(18, 'must hold 6*bodyCount+3 = 33 doubles, got 32')
    'two kappas',      19, [1 1],                  'quenmir:badLength',   m(19, 'must be one double, got 2')
    'empty tau',       20, [],                     'quenmir:badLength',   m(20, 'must be one double or two ([tau, tauJ]), got 0')
    'three taus',      20, [1 1 1],                'quenmir:badLength',   m(20, 'must be one double or two ([tau, tauJ]), got 3')
    'negative tauJ',   20, [1 -1],                 'quenmir:badValue',    m(20, 'must be at least 0, got -1')
    'NaN tauJ',        20, [0 NaN],                'quenmir:badValue',    m(20, 'must be a finite number, got NaN')
    'NaN kappa',       19, NaN,                    'quenmir:badValue',    m(19, 'must be a finite number, got NaN')
    'Inf tau',         20, Inf,                    'quenmir:badValue',    m(20, 'must be a finite number, got Inf')
    'negative tau',    20, -1,                     'quenmir:badValue',    m(20, 'must be at least 0, got -1')
    'negative delta',  21, -1e-12,                 'quenmir:badValue',    m(21, 'must be at least 0, got -9.9999999999999998e-13')
    'short rhs',       22, ones(n - 1, 1),         'quenmir:badSize',     m(22, 'must have 9*bodyCount+6 = 51 rows, got 50')
    'rhs as a row',    22, ones(1, n),             'quenmir:badSize',     m(22, 'must have 9*bodyCount+6 = 51 rows, got 1')
    'empty rhs',       22, zeros(n, 0),            'quenmir:badSize',     m(22, 'must have at least one column of 51 doubles, got 0 doubles')
    'small W',         23, sparse(29, 29),         'quenmir:badSize',     m(23, 'must be 6*bodyCount x 6*bodyCount = 30 x 30, got 29 x 29')
    'W off the band',  23, outside,                'quenmir:outsideBand', m(23, 'has an entry at (25, 1), between bodies 4 and 0: W may only couple bodies at most 3 apart (the chain''s band)')
    'W lopsided',      23, lopsided,               'quenmir:notSymmetric', m(23, 'must be symmetric: the entry at (2, 1) is 2, at (1, 2) 1')
    'W half stored',   23, halfStored,             'quenmir:notSymmetric', m(23, 'must be symmetric: the entry at (2, 1) is 1, at (1, 2) (not stored) 0')
    % inputs 0..17: quenmir's own refusals, word for word
    'cell axis',       5, {1, 2, 3},               'quenmir:badType',     m(5, [notDouble 'cell'])
    'zero bodies',     0, 0,                       'quenmir:badCount',    m(0, 'must be at least 1, got 0')
    'M wrong',         1, 32,                      'quenmir:badCount',    m(1, 'must be 6*bodyCount+3 = 33, got 32')
    'short axis',      5, ones(3, 4),              'quenmir:tooShort',    m(5, 'must hold at least 15 doubles (3 per body), got 12')
};
[reference, err] = quenmir_call_checked([valid {band}], 5, kkt);
quenmir_check(isempty(err), 'the valid five-body call was refused: %s', quenmir_message(err));
for k = 1:size(cases, 1)
    [what, position, value, identifier, message] = cases{k, :};
    args = [valid {band}];
    args{position + 1} = value;
    [~, err] = quenmir_call_checked(args, 5, kkt);
    quenmir_check(~isempty(err) && strcmp(err.identifier, identifier) && strcmp(err.message, ['quenmir_kkt: ' message]), ...
                  '%s: got %s, want [%s] "%s"', what, quenmir_message(err), identifier, message);
    if position < 18
        [~, quenmirErr] = quenmir_call_checked(args(1:18), 3);
        quenmir_check(strcmp(quenmirErr.message, ['quenmir: ' message]), '%s: quenmir says "%s"', what, ...
                      quenmir_message(quenmirErr));
    end
end
[again, err] = quenmir_call_checked([valid {band}], 5, kkt);
quenmir_check(isempty(err) && isequal(again(1:4), reference(1:4)), 'the valid call changed after the refusals');
takes = ['quenmir_kkt takes 23 or 24 inputs (quenmir''s 18, lambda, kappa, tau, delta, rhs, and optionally W) ' ...
         'and returns up to 5 outputs'];
for count = {{valid, 6, 'got 23 inputs and 6 outputs'}, {valid(1:22), 1, 'got 22 inputs and 1 output'}, ...
             {[valid {band, 1}], 1, 'got 25 inputs and 1 output'}, {{}, 0, 'got 0 inputs and 0 outputs'}}
    [args, nout, got] = count{1}{:};
    [~, err] = quenmir_call_checked(args, nout, kkt);
    quenmir_check(~isempty(err) && strcmp(err.identifier, 'quenmir:argumentCount') ...
                  && strcmp(err.message, ['quenmir_kkt: ' takes ', ' got]), '%d inputs, %d outputs: %s', ...
                  numel(args), nout, quenmir_message(err));
end
% A bare call hands dq over as ans; the same call twice gives the same bits.
[full5, err] = quenmir_call_checked(valid, 5, kkt);
[bare, err2] = quenmir_call_checked(valid, 0, kkt);
quenmir_check(isempty(err) && isempty(err2) && isequal(bare{1}, full5{1}), 'a bare call differs');
printf('%d bad quenmir_kkt calls refused with their messages\n', size(cases, 1) + 4);
% The help file beside the module says what the function guarantees.
text = evalc('help quenmir_kkt');
for needed = {'What it guarantees', 'inertia', 'backwardError', 'quenmir:outsideBand', 'fallback'}
    quenmir_check(~isempty(strfind(text, needed{1})), 'help quenmir_kkt lacks "%s"', needed{1});
end
disp('PASS test_quenmir_kkt');
