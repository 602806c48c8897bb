% Checks of the toolbox functions themselves: every malformed chain and
% every argument mix-up refused with a message that names it; the compiled
% step against the Octave step and the original per-body loop, and refusing
% what quenmir_step refuses; the linear
% pull-back against the original dense one; its Hessian form against
% central differences of the pulled-back gradient; the gradient recipe for
% an objective of one's own.  Run by CTest through octave-cli with the
% module, toolbox/ and this folder on the path.

function test_toolbox()
  check_refusals();
  check_value_refusals();
  check_step();
  check_step_refusals();
  check_pullback_against_dense();
  check_pullback_hessian();
  check_own_objective_gradient();
  fprintf('all toolbox checks passed\n');
end

function check_refusals()
  N = 5;
  good = chain_build(N);
  dq = zeros(6 * N, 1);
  [~, G, g] = chain_constraints(good);
  target = good.anchorTarget;

  transposed = good;
  transposed.axisA = good.axisA.';
  miscounted = good;
  miscounted.bodyCount = 4;
  missing = rmfield(good, 'contactWidth');
  lowercase = rmfield(good, 'contactWidth');
  lowercase.contactwidth = 1;
  columnAngles = good;
  columnAngles.restAngleB = good.restAngleB.';
  shortPose = good;
  shortPose.bodyPose = good.bodyPose(1:3, :);
  rowTarget = good;
  rowTarget.anchorTarget = target.';
  fractional = good;
  fractional.bodyCount = 2.5;
  cube = good;
  cube.axisC = repmat(good.axisC, [1 1 2]);

  % {call, the message it must give (the whole of it, or its start + '...')}
  cases = {
    @() chain_constraints(transposed), 'chain_constraints: chain.axisA must be 3 x 5 (3 x bodyCount), got 5 x 3'
    @() chain_constraints(miscounted), ...
        'chain_constraints: chain.bodyCount is 4, but the body arrays (axisA ... bodyPose) have 5 columns'
    @() chain_constraints(missing), ...
        'chain_constraints: chain has no field contactWidth; see chain_build for the fields of a chain'
    @() chain_constraints(lowercase), ...
        'chain_constraints: chain has no field contactWidth (it has contactwidth: field names are case-sensitive); see chain_build for the fields of a chain'
    @() chain_constraints(columnAngles), ...
        'chain_constraints: chain.restAngleB must be 1 x 4 (1 x bodyCount-1), got 4 x 1'
    @() chain_constraints(shortPose), 'chain_constraints: chain.bodyPose must be 7 x 5 (7 x bodyCount), got 3 x 5'
    @() chain_constraints(rowTarget), 'chain_constraints: chain.anchorTarget must be 3 x 1 (a column), got 1 x 3'
    @() chain_constraints(fractional), 'chain_constraints: chain.bodyCount must be a whole number of at least 1, got 2.5'
    @() chain_constraints(cube), 'chain_constraints: chain.axisC must be 3 x 5 (3 x bodyCount), got 3 x 5 x 2'
    @() chain_constraints([good, good]), ...
        'chain_constraints: the first argument must be a chain struct (see chain_build), got a 1 x 2 struct array; call chain_constraints(chain)'
    % every helper that takes a chain checks it
    @() apply_chain_step(transposed, dq), 'apply_chain_step: chain.axisA must be 3 x 5 (3 x bodyCount), got 5 x 3'
    @() chain_contact_energy(transposed), 'chain_contact_energy: chain.axisA must be 3 x 5 (3 x bodyCount), got 5 x 3'
    @() chain_columns(transposed), 'chain_columns: chain.axisA must be 3 x 5 (3 x bodyCount), got 5 x 3'
    @() chain_project(transposed, 1:3), 'chain_project: chain.axisA must be 3 x 5 (3 x bodyCount), got 5 x 3'
    @() chain_check_gradients(transposed), 'chain_check_gradients: chain.axisA must be 3 x 5 (3 x bodyCount), got 5 x 3'
    @() solve_pose_recovery(transposed), 'solve_pose_recovery: chain.axisA must be 3 x 5 (3 x bodyCount), got 5 x 3'
    @() solve_elastic_equilibrium(transposed, target), ...
        'solve_elastic_equilibrium: chain.axisA must be 3 x 5 (3 x bodyCount), got 5 x 3'
    @() solve_elastic_sqp(transposed, target), 'solve_elastic_sqp: chain.axisA must be 3 x 5 (3 x bodyCount), got 5 x 3'
    @() chain_check(transposed), 'chain_check: chain.axisA must be 3 x 5 (3 x bodyCount), got 5 x 3'
    % arguments in the wrong order, or of the wrong kind
    @() apply_chain_step(dq, good), ...
        'apply_chain_step: the first argument must be a chain struct (see chain_build), got a 30 x 1 double; call apply_chain_step(chain, dq)'
    @() apply_chain_step(good, good), 'apply_chain_step: the second argument (dq) must be a real double array, got struct'
    @() apply_chain_step(good, dq(1:24)), 'apply_chain_step: the second argument (dq) must hold 6*bodyCount = 30 doubles, got 24'
    @() chain_constraints(dq), ...
        'chain_constraints: the first argument must be a chain struct (see chain_build), got a 30 x 1 double; call chain_constraints(chain)'
    @() chain_contact_energy(g), ...
        'chain_contact_energy: the first argument must be a chain struct (see chain_build), got a 30 x 1 double; call chain_contact_energy(chain)'
    @() chain_project(chain_columns(N).hard, good), 'chain_project: the first argument must be a chain struct (see chain_build), got a 1 x 21 double...'
    @() chain_project(good, 0:3), 'chain_project: the second argument (cols) must be residual indices in 1 .. 6*bodyCount+3 = 33 (see chain_columns)'
    @() solve_elastic_equilibrium(target, good), ...
        'solve_elastic_equilibrium: the first argument must be a chain struct (see chain_build), got a 3 x 1 double; call solve_elastic_equilibrium(chain, target, opts)'
    @() solve_elastic_equilibrium(good, good), ...
        'solve_elastic_equilibrium: the second argument (target) must be a real finite 3-vector, got a struct; call solve_elastic_equilibrium(chain, target, opts)'
    @() solve_elastic_equilibrium(good, target, 1), ...
        'solve_elastic_equilibrium: the third argument (opts) must be a struct of options, got a double; call solve_elastic_equilibrium(chain, target, opts)'
    @() solve_elastic_sqp(target, good), ...
        'solve_elastic_sqp: the first argument must be a chain struct (see chain_build), got a 3 x 1 double; call solve_elastic_sqp(chain, target, opts)'
    @() solve_pose_recovery(good, 10), ...
        'solve_pose_recovery: the second argument (opts) must be a struct of options, got a double'
    @() solve_pose_recovery(good, struct('solver', 'lu')), ...
        'solve_pose_recovery: opts.solver must be one of ''normal'', ''qr'', got ''lu'''
    @() chain_pullback(G, dq), ...
        'chain_pullback: the arguments are in the wrong order (a 30 x 33 matrix, then a vector of 30); call chain_pullback(x, G)'
    @() chain_pullback(good, G), ...
        'chain_pullback: the first argument (x) must be the coordinate vector (6N doubles), got a chain struct; call chain_pullback(x, G)'
    @() chain_pullback(dq, G.'), ...
        'chain_pullback: the second argument (G) must be a real matrix with numel(x) = 30 rows, got a 33 x 30 double (it looks transposed: G has one row per coordinate)'
    @() chain_pullback(dq(1:29), G(1:29, :)), ...
        'chain_pullback: the first argument (x) must be a real vector of 6N doubles (6 per body), got a 29 x 1 double; call chain_pullback(x, G)'
    @() chain_pullback_hessian(dq, G, g), ...
        'chain_pullback_hessian: the second argument (H) must be a real 30 x 30 matrix (numel(x) squared), got a 30 x 33 double'
    @() chain_pullback_hessian(dq, speye(30), G), ...
        'chain_pullback_hessian: the third argument (grad) must be a real vector of numel(x) = 30 doubles, got a 30 x 33 double'
    @() chain_lagrangian_hessian(good, ones(3, 1), 1), 'chain_lagrangian_hessian: lambda must hold 6N+3 = 33 values, got 3'
    @() chain_plot(transposed), 'chain_plot: chain.axisA must be 3 x 5 (3 x bodyCount), got 5 x 3'
    @() chain_columns('5'), ...
        'chain_columns: the argument must be the body count (a whole number of at least 1) or a chain struct, got a 1 x 1 char'
    @() chain_build(0), 'chain_build: the first argument (N) must be a whole number of at least 1, got 0'
    @() chain_build(good), 'chain_build: the first argument (N) must be a whole number of at least 1, got a 1 x 1 struct'
  };
  for k = 1:size(cases, 1)
    expected = cases{k, 2};
    try
      cases{k, 1}();
      message = '(no error)';
    catch failure
      message = failure.message;
    end
    if (numel(expected) > 3 && strcmp(expected(end-2:end), '...'))
      ok = strncmp(message, expected(1:end-3), numel(expected) - 3);
    else
      ok = strcmp(message, expected);
    end
    expect(ok, 'refusal %d:\n  expected: %s\n  got:      %s', k, expected, message);
  end
  % A chain with fields of its own, in any order, is accepted.
  extra = orderfields(good);
  extra.note = 'mine';
  expect(chain_check(extra) == N, 'a chain with an extra field was refused');
  expect(isequal(chain_columns(good), chain_columns(N)), 'chain_columns(chain) differs from chain_columns(N)');
  fprintf('  %d refusals, each with its message\n', size(cases, 1));
end

% The compiled step against the same motion in Octave and against the
% original loop over bodies; zero rows leave a body's bits alone.
function check_step()
  N = 12;
  chain = apply_chain_step(chain_build(N), chain_disturbance(N, 0.1, 0.3));
  dq = chain_disturbance(N, 0.7, 0.4);
  dq(6*2 + (1:6)) = 0;                     % body 2 stays
  dq(6*4 + (4:6)) = 0;                     % body 4 only translates
  dq(6*6 + (4:6)) = [1e-9; -2e-9; 0];      % a tiny rotation
  dq(6*8 + (4:6)) = [0; 2.4; -1.8];        % a large one (3 rad)
  expect(exist('quenmir_step') == 3, 'quenmir_step is not on the path: the compiled step is not tested');
  compiled = apply_chain_step(chain, dq);
  octave = apply_chain_step(chain, dq, 'octave');
  reference = loop_step(chain, dq);
  names = {'axisA', 'axisB', 'axisC', 'distalOffset', 'proximalOffset', 'contactSiteA', 'contactSiteB', 'bodyPose'};
  identical = true;
  for k = 1:numel(names)
    a = compiled.(names{k});
    identical = identical && isequal(a, octave.(names{k}));
    expect(max(abs(a(:) - octave.(names{k})(:))) <= 8 * eps * max(1, max(abs(a(:)))), ...
           '%s: compiled and Octave steps differ', names{k});
    expect(max(abs(a(:) - reference.(names{k})(:))) <= 1e-14 * max(1, max(abs(a(:)))), ...
           '%s: compiled step differs from the per-body loop', names{k});
  end
  for b = [3, 5]   % body 2 (no step) and body 4 (translation only), 1-based columns
    for k = 1:5
      expect(isequal(compiled.(names{k})(:, b), chain.(names{k})(:, b)), 'a body without rotation turned');
    end
    expect(isequal(compiled.bodyPose(4:7, b), chain.bodyPose(4:7, b)), 'a body without rotation changed its quaternion');
  end
  expect(isequal(apply_chain_step(chain, zeros(6 * N, 1)), chain), 'a zero step moved the chain');
  expect(isequal(apply_chain_step(chain, zeros(1, 6 * N), 'octave'), chain), 'a zero Octave step moved the chain');
  fprintf('  step: compiled, Octave (%s) and per-body loop agree\n', ...
          ifelse(identical, 'the same bits', 'to rounding'));
end

% apply_chain_step, on either engine, refuses what quenmir_step refuses, with
% its identifier and its words, and takes what it takes.
function check_step_refusals()
  N = 3;
  chain = chain_build(N);
  dq = chain_disturbance(N, 0.1, 0.1);
  sparseAxis = chain;
  sparseAxis.axisB = sparse(chain.axisB);
  singlePose = chain;
  singlePose.bodyPose = single(chain.bodyPose);
  complexSite = chain;
  complexSite.contactSiteA = complex(chain.contactSiteA);
  % {chain, dq, the identifier of the refusal ('' when taken)}
  cases = {
    chain, dq, ''
    chain, dq.', ''
    chain, reshape(dq, 6, N), ''
    chain, NaN(6 * N, 1), ''
    chain, int32(dq), 'quenmir:badType'
    chain, single(dq), 'quenmir:badType'
    chain, dq > 0, 'quenmir:badType'
    chain, complex(dq), 'quenmir:badType'
    chain, sparse(dq), 'quenmir:badType'
    chain, struct(), 'quenmir:badType'
    chain, {dq}, 'quenmir:badType'
    chain, dq(1:end-1), 'quenmir:badLength'
    chain, [dq; 0], 'quenmir:badLength'
    chain, [], 'quenmir:badLength'
    sparseAxis, dq, 'quenmir:badType'
    singlePose, dq, 'quenmir:badType'
    complexSite, dq, 'quenmir:badType'
  };
  moving = {'axisA', 'axisB', 'axisC', 'distalOffset', 'proximalOffset', 'contactSiteA', 'contactSiteB', 'bodyPose'};
  for k = 1:size(cases, 1)
    [c, step, expected] = cases{k, :};
    arrays = cellfun(@(name) c.(name), moving, 'UniformOutput', false);
    [module, moduleText] = refusal(@() quenmir_step(N, arrays{:}, step));
    [compiled, compiledText, moved] = refusal(@() apply_chain_step(c, step));
    [octave, octaveText, movedOctave] = refusal(@() apply_chain_step(c, step, 'octave'));
    expect(strcmp(module, expected) && strcmp(compiled, expected) && strcmp(octave, expected), ...
           'step case %d: expected %s, quenmir_step gave %s, apply_chain_step %s and %s (octave)', ...
           k, quoted(expected), quoted(module), quoted(compiled), quoted(octave));
    if (isempty(expected))
      expect(isequal(moved, apply_chain_step(c, dq(:) + 0 * step(:))) || any(isnan(step(:))), ...
             'step case %d: a dq of another shape moved the chain otherwise', k);
      expect(isequaln(moved.bodyPose, movedOctave.bodyPose), 'step case %d: the engines disagree', k);
    else
      words = @(text) regexp(text, 'must .*$', 'match', 'once');
      expect(strcmp(words(compiledText), words(moduleText)) && strcmp(words(octaveText), words(moduleText)), ...
             'step case %d: quenmir_step says "%s", apply_chain_step "%s"', k, moduleText, compiledText);
    end
  end
  fprintf('  step refusals: %d cases, apply_chain_step on both engines as quenmir_step\n', size(cases, 1));
end

% A NaN, an Inf or a complex value in a chain is refused by name by every
% toolbox function that takes a chain, not computed with: quenmir itself
% returns NaN residuals without a word.  (chain_contact_energy is left out
% until its rewrite lands; chain_columns and chain_check read the sizes
% only.)
function check_value_refusals()
  N = 5;
  good = chain_build(N);
  dq = zeros(6 * N, 1);
  target = good.anchorTarget;
  lambda = zeros(6 * N + 3, 1);
  bad = good;
  bad.axisA(2, 3) = NaN;
  infinite = good;
  infinite.restAngleC(4) = -Inf;
  complexTarget = good;
  complexTarget.anchorTarget(2) = 1i;
  % {call, its name in the message, the chain it was given}
  calls = {
    @(c) chain_constraints(c),                    'chain_constraints'
    @(c) apply_chain_step(c, dq),                 'apply_chain_step'
    @(c) apply_chain_step(c, dq, 'octave'),       'apply_chain_step'
    @(c) chain_lagrangian_hessian(c, lambda, 1),  'chain_lagrangian_hessian'
    @(c) chain_project(c, 1:3),                   'chain_project'
    @(c) chain_check_gradients(c),                'chain_check_gradients'
    @(c) chain_prestress(c, 1),                   'chain_prestress'
    @(c) solve_pose_recovery(c),                  'solve_pose_recovery'
    @(c) solve_elastic_newton(c, target),         'solve_elastic_newton'
    @(c) solve_elastic_equilibrium(c, target),    'solve_elastic_equilibrium'
    @(c) solve_elastic_sqp(c, target),            'solve_elastic_sqp'
    @(c) plot_invisibly(c, []),                   'chain_plot'
  };
  faults = {
    bad,           'chain.axisA must be finite, got NaN in column 3'
    infinite,      'chain.restAngleC must be finite, got -Inf in column 4'
    complexTarget, 'chain.anchorTarget must be real, got complex values'
  };
  for k = 1:size(calls, 1)
    for f = 1:size(faults, 1)
      [identifier, message] = refusal(@() calls{k, 1}(faults{f, 1}));
      expected = [calls{k, 2}, ': ', faults{f, 2}];
      expect(strcmp(identifier, 'chain:badChain') && strcmp(message, expected), ...
             'value refusal of %s:\n  expected: chain:badChain %s\n  got:      %s %s', ...
             calls{k, 2}, expected, identifier, message);
    end
  end
  [identifier, message] = refusal(@() plot_invisibly(good, bad));
  expect(strcmp(identifier, 'chain:badChain') ...
         && strcmp(message, 'chain_plot: reference.axisA must be finite, got NaN in column 3'), ...
         'chain_plot took a reference with NaN: %s %s', identifier, message);
  fprintf('  value refusals: %d functions, NaN, Inf and complex each refused by name\n', size(calls, 1));
end

function handles = plot_invisibly(chain, reference)
  h = figure('visible', 'off');
  cleanup = onCleanup(@() close(h));
  handles = chain_plot(chain, reference);
end

% The identifier and message of the error f raises ('' when none) and, when
% it returns, its result.
function [identifier, message, result] = refusal(f)
  identifier = '';
  message = '';
  result = [];
  try
    result = f();
  catch failure
    identifier = failure.identifier;
    message = failure.message;
  end
end

function text = quoted(identifier)
  text = ['"', identifier, '"'];
end

function check_pullback_against_dense()
  N = 7;
  base = chain_build(N, struct('contactStrength', 0.5, 'contactWidth', 1.5));
  x = chain_disturbance(N, 0.8, 0.3);
  x(6*1 + (4:6)) = 0;                      % J = I
  x(6*3 + (4:6)) = [3e-7; 0; -1e-7];       % the series branch of the old code
  x(6*5 + (4:6)) = [0.6; 1.9; -2.2];       % a turn of 3 rad
  [~, G, g] = chain_constraints(apply_chain_step(base, x));
  for operand = {G, full(G), g, G(:, 1:0), G(:, [4 9])}
    A = operand{1};
    fast = chain_pullback(x, A);
    dense = dense_pullback(x, A);
    expect(issparse(fast) == issparse(A), 'the pull-back changed sparsity');
    expect(isequal(size(fast), size(A)), 'the pull-back changed the size');
    expect(max(abs(full(fast(:)) - full(dense(:)))) <= 4 * eps * max(1, max(abs(full(A(:))))), ...
           'the pull-back differs from the dense one by %.2e', max(abs(full(fast(:)) - full(dense(:)))));
  end
  expect(isequal(full(chain_pullback(zeros(6 * N, 1), G)), full(G)), 'at x = 0 the pull-back is not the identity');
  fprintf('  pull-back: equal to the dense block-diagonal product to rounding\n');
end

% The full x-Hessian of phi(x) = lambda' c(step(base, x)) + w E(step(base, x)):
% central differences of the pulled-back gradient, with H and grad taken at
% the moved chain.
function check_pullback_hessian()
  N = 7;
  base = apply_chain_step(chain_build(N, struct('contactStrength', 0.5, 'contactWidth', 1.5)), ...
                          chain_disturbance(N, 0.1, 0.1));
  lambda = sin(1:6*N+3).';
  weight = 0.7;
  expect(exist('quenmir_hessian') == 3, 'quenmir_hessian is not on the path');
  for x = {chain_disturbance(N, 0.6, 0.3), zeros(6 * N, 1), 1e-7 * chain_disturbance(N, 1, 1)}
    x = x{1};
    [H, grad] = moved_hessian(base, x, lambda, weight);
    Hx = chain_pullback_hessian(x, H, grad);
    expect(issparse(Hx) && isequal(Hx, Hx.'), 'the x-Hessian is not sparse and symmetric');
    h = 1e-5;
    n = 6 * N;
    Hfd = zeros(n);
    for r = 1:n
      e = zeros(n, 1);
      e(r) = h;
      [~, up] = moved_hessian(base, x + e, lambda, weight);
      [~, down] = moved_hessian(base, x - e, lambda, weight);
      Hfd(:, r) = (chain_pullback(x + e, up) - chain_pullback(x - e, down)) / (2 * h);
    end
    err = max(abs(Hfd(:) - full(Hx(:)))) / max(abs(Hx(:)));
    withoutT = chain_pullback_hessian(x, H, zeros(n, 1));
    errWithoutT = max(abs(Hfd(:) - full(withoutT(:)))) / max(abs(Hx(:)));
    fprintf('  pull-back Hessian, |x| = %.1e: relative error %.1e (without the second-order term %.1e)\n', ...
            norm(x), err, errWithoutT);
    expect(err < 1e-7, 'the x-Hessian differs from central differences by %.2e', err);
    if (norm(x) > 0.1)
      expect(errWithoutT > 1e-3, 'the test cannot see the pull-back''s own second-order term');
    end
  end
end

function [H, grad] = moved_hessian(base, x, lambda, weight)
  chain = apply_chain_step(base, x);
  [~, G, g] = chain_constraints(chain);
  grad = G * lambda + weight * g;
  H = chain_lagrangian_hessian(chain, lambda, weight);
end

% The recipe of chain_pullback's help: for a body point p, translation rows
% df/dp and rotation rows (p - origin) x df/dp; for a body vector v,
% rotation rows v x df/dv; then pulled back to x.
function check_own_objective_gradient()
  N = 6;
  base = chain_build(N);
  p0 = [0.3; -0.2; 0.5];
  u0 = [0; 0; 1];
  f = @(chain) 0.5 * sum((chain.contactSiteA(:, 3) - p0) .^ 2) + dot(chain.axisC(:, 5), u0);
  for x = {zeros(6 * N, 1), chain_disturbance(N, 0.5, 0.2)}
    x = x{1};
    chain = apply_chain_step(base, x);
    grad = zeros(6 * N, 1);
    d = chain.contactSiteA(:, 3) - p0;                     % df/dp, p the site of body 2
    grad(13:15) = d;
    grad(16:18) = cross(chain.contactSiteA(:, 3) - chain.bodyPose(1:3, 3), d);
    grad(28:30) = grad(28:30) + cross(chain.axisC(:, 5), u0);   % df/dv = u0, v the axisC of body 4
    gradX = chain_pullback(x, grad);
    h = 1e-6;
    fd = zeros(6 * N, 1);
    for r = 1:6*N
      e = zeros(6 * N, 1);
      e(r) = h;
      fd(r) = (f(apply_chain_step(base, x + e)) - f(apply_chain_step(base, x - e))) / (2 * h);
    end
    err = max(abs(fd - gradX)) / max(abs(gradX));
    expect(err < 1e-8, 'the own-objective gradient recipe is off by %.2e at |x| = %.1e', err, norm(x));
  end
  fprintf('  own-objective gradient recipe: agrees with central differences\n');
end

% The pull-back as it was first written: a dense 6N x 6N block diagonal.
function Gx = dense_pullback(x, G)
  n = numel(x);
  blocks = cell(1, n / 6);
  for b = 1:n/6
    w = x(6*b-2:6*b);
    t = norm(w);
    W = [0, -w(3), w(2); w(3), 0, -w(1); -w(2), w(1), 0];
    if (t < 1e-6)
      J = eye(3) + W / 2 + (W * W) / 6;
    else
      J = eye(3) + ((1 - cos(t)) / t^2) * W + ((t - sin(t)) / t^3) * (W * W);
    end
    blocks{b} = blkdiag(eye(3), J.');
  end
  Gx = sparse(blkdiag(blocks{:})) * G;
end

% The step as it was first written: one body at a time.
function chain = loop_step(chain, dq)
  for b = 1:chain.bodyCount
    t = dq(6*b-5:6*b-3);
    w = dq(6*b-2:6*b);
    R = chain_rotation(w);
    origin = chain.bodyPose(1:3, b);
    chain.bodyPose(1:3, b) = origin + t;
    for name = {'axisA', 'axisB', 'axisC', 'distalOffset', 'proximalOffset'}
      chain.(name{1})(:, b) = R * chain.(name{1})(:, b);
    end
    chain.contactSiteA(:, b) = origin + t + R * (chain.contactSiteA(:, b) - origin);
    chain.contactSiteB(:, b) = origin + t + R * (chain.contactSiteB(:, b) - origin);
    theta = norm(w);
    if (theta == 0)
      p = [1; 0; 0; 0];
    else
      p = [cos(theta / 2); (sin(theta / 2) / theta) * w];
    end
    q = chain.bodyPose(4:7, b);
    q = [p(1)*q(1) - dot(p(2:4), q(2:4)); p(1)*q(2:4) + q(1)*p(2:4) + cross(p(2:4), q(2:4))];
    chain.bodyPose(4:7, b) = q / norm(q);
  end
end

function text = ifelse(condition, yes, no)
  if (condition)
    text = yes;
  else
    text = no;
  end
end
