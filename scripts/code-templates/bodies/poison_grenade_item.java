package {{PACKAGE}};

import net.minecraft.core.Holder;
import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.resources.ResourceLocation;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.world.InteractionResult;
import net.minecraft.world.effect.MobEffect;
import net.minecraft.world.effect.MobEffectInstance;
import net.minecraft.world.entity.AreaEffectCloud;
import net.minecraft.world.entity.LivingEntity;
import net.minecraft.world.entity.player.Player;
import @SnowballImport;
«¦import net.minecraft.world.item.Items;»
import net.minecraft.world.entity.projectile.Projectile;
import net.minecraft.world.item.ItemStack;
import net.minecraft.world.phys.Vec3;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.entity.ProjectileImpactEvent;
import net.neoforged.neoforge.event.entity.player.PlayerInteractEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    private static final String MARK = "{{MODID}}_{{NAME}}";

    // required entry point, code_procedure calls it
    public static void execute() {
    }

    @SubscribeEvent
    public static void onRightClickItem(PlayerInteractEvent.RightClickItem event) {
        Player player = event.getEntity();
        ItemStack stack = event.getItemStack();
        if (!BuiltInRegistries.ITEM.getKey(stack.getItem()).toString().equals({{ITEM}})) {
            return;
        }
        if (player.level() instanceof ServerLevel serverLevel) {
            Snowball projectile = @snowball(serverLevel, player);
            projectile.shootFromRotation(player, player.getXRot(), player.getYRot(), 0.0F, 1.5F, 1.0F);
            projectile.getPersistentData().putBoolean(MARK, true);
            serverLevel.addFreshEntity(projectile);
        }
        event.setCancellationResult(InteractionResult.SUCCESS);
        event.setCanceled(true);
    }

    @SubscribeEvent
    public static void onImpact(ProjectileImpactEvent event) {
        Projectile projectile = event.getProjectile();
        if (!@getBoolean(projectile.getPersistentData(), MARK)) {
            return;
        }
        if (!(projectile.level() instanceof ServerLevel serverLevel)) {
            return;
        }
        ResourceLocation effectKey = ResourceLocation.tryParse({{EFFECT}});
        Holder<MobEffect> effect = effectKey == null ? null : @effect(effectKey).orElse(null);
        if (effect != null) {
            Vec3 at = event.getRayTraceResult().getLocation();
            AreaEffectCloud cloud = new AreaEffectCloud(serverLevel, at.x, at.y, at.z);
            int duration = {{DURATION}};
            cloud.setRadius((float) {{RADIUS}});
            cloud.setDuration(duration);
            cloud.setRadiusPerTick(-cloud.getRadius() / duration);
            cloud.addEffect(new MobEffectInstance(effect, 100, 0));
            if (projectile.getOwner() instanceof LivingEntity owner) {
                cloud.setOwner(owner);
            }
            serverLevel.addFreshEntity(cloud);
        }
        projectile.discard();
    }
}
